/*
 * Builds a modal warning box from a list of button titles, runs it and translates the pressed
 * button back into its place in that list.
 */
#include "ui/alerts/WarningAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace rezuror {

int runWarningAlert(const QString& messageText, const QString& informativeText, const QStringList& buttonTitles)
{
    QMessageBox alert(QMessageBox::Warning, messageText, messageText);
    alert.setInformativeText(informativeText);
    std::vector<QPushButton*> buttons;
    for (qsizetype index = 0; index < buttonTitles.size(); ++index) {
        QPushButton* button = alert.addButton(buttonTitles.at(index), index == 0 ? QMessageBox::AcceptRole
                                                                                : QMessageBox::RejectRole);
        buttons.push_back(button);
    }
    if (!buttons.empty()) {
        alert.setDefaultButton(buttons.front());
        // Escape and closing the window count as pressing the last button, so they return its
        // index; with a single button that is 0.
        alert.setEscapeButton(buttons.back());
    }
    alert.setWindowModality(Qt::ApplicationModal);
    // Brought to the front like a prompt of the system, above other applications' windows.
    alert.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QApplication::setActiveWindow(&alert);
    alert.exec();
    QAbstractButton* clicked = alert.clickedButton();
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (buttons[index] == clicked) {
            return static_cast<int>(index);
        }
    }
    // Reached when the pressed button is not in the list: for an empty list Qt adds an OK button
    // of its own.
    return -1;
}

} // namespace rezuror
