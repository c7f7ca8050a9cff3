/*
 * Builds a small desktop in memory for tests of text insertion. The constructor fills an
 * accessibility tree with one application, one window and three fields, focuses the line field and
 * makes the application frontmost. The client reads both the tree and the workspace, so a test
 * changes the scene through select() and setFrontmost() and then queries the client.
 */
#pragma once

#include "delivery/SystemSmartInsertionAtSpiClient.h"
#include "platform/accessibility/InMemoryAccessibility.h"
#include "platform/workspace/InMemoryWorkspace.h"

#include <memory>

namespace rezuror::test {

// One editor application in memory, frontmost, with a line field, a text area and a
// password field in its window, reached through the real system accessibility client.
struct InMemorySmartInsertionDesktop {
    // Given to both the accessibility tree and the workspace; the two must agree for the frontmost
    // application to be the one that owns these fields.
    static constexpr qint64 editorProcess = 4242;
    static constexpr quint64 editorWindowId = 0x3a00007;

    std::shared_ptr<platform::InMemoryAccessibility> accessibility =
        std::make_shared<platform::InMemoryAccessibility>();
    std::shared_ptr<platform::InMemoryWorkspace> workspace =
        std::make_shared<platform::InMemoryWorkspace>();
    // Declared after the two objects it is built from, since members are initialised in order of
    // declaration.
    std::shared_ptr<SystemSmartInsertionAtSpiClient> client =
        std::make_shared<SystemSmartInsertionAtSpiClient>(accessibility, workspace);
    platform::AccessibilityElement application;
    platform::AccessibilityElement window;
    platform::AccessibilityElement line;
    platform::AccessibilityElement area;
    platform::AccessibilityElement password;

    InMemorySmartInsertionDesktop()
    {
        using platform::AccessibilityRole;
        using platform::AccessibilityState;
        application = accessibility->addApplication(editorProcess);
        window = accessibility->addWindow(application, QStringLiteral("notes.txt - Editor"));
        AccessibilityRole editable{AccessibilityRole::text, {}};
        editable.states.insert(AccessibilityState::editable).insert(AccessibilityState::showing);
        line = accessibility->addElement(window, editable, QStringLiteral("hello world"));
        // A copy, so that the added state does not reach the line field's role or the states
        // reused for the password field.
        AccessibilityRole multiLine = editable;
        multiLine.states.insert(AccessibilityState::multiLine);
        area =
            accessibility->addElement(window, multiLine, QStringLiteral("first line\nsecond line"));
        AccessibilityRole secret{AccessibilityRole::passwordText, editable.states};
        password = accessibility->addElement(window, secret, QStringLiteral("hunter2"));
        accessibility->focus(line);
        setFrontmost(QStringLiteral("org.example.Editor"));
    }

    // Changes only the application id. Process, window and fields stay the same, so a test can
    // present the same editor as a different application.
    void setFrontmost(const QString& applicationId)
    {
        workspace->setFrontmostApplication(platform::RunningApplication{
            editorProcess, applicationId, QStringLiteral("Editor"), editorWindowId});
    }

    void select(const platform::AccessibilityElement& element, qint64 location, qint64 length)
    {
        accessibility->focus(element);
        accessibility->setSelection(element, {location, length});
    }
};

} // namespace rezuror::test
