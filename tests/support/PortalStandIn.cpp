#include "support/PortalStandIn.h"

#include "support/TestServices.h"

#include <QDBusReply>
#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror::test {

// No connection is passed, so QDBusInterface takes the process's session bus.
PortalStandIn::PortalStandIn()
    : interface_(portalStandInBusName(), QStringLiteral("/org/rezuror/test/PortalStandIn"),
                 QStringLiteral("org.rezuror.test.PortalStandIn"))
{
}

// A reply of 0 and a failed call look the same to the caller.
uint PortalStandIn::count(const QString& method, const QString& shortcutID)
{
    const QDBusReply<uint> reply = interface_.call(method, shortcutID);
    return reply.isValid() ? reply.value() : 0;
}

uint PortalStandIn::activate(const QString& shortcutID)
{
    return count(QStringLiteral("Activate"), shortcutID);
}

uint PortalStandIn::deactivate(const QString& shortcutID)
{
    return count(QStringLiteral("Deactivate"), shortcutID);
}

uint PortalStandIn::closeSessions()
{
    const QDBusReply<uint> reply = interface_.call(QStringLiteral("CloseSessions"));
    return reply.isValid() ? reply.value() : 0;
}

void PortalStandIn::setBindResponse(uint response)
{
    // The C++ type decides the D-Bus signature: a uint is sent as "u", while a plain int would go
    // out as "i".
    interface_.call(QStringLiteral("SetBindResponse"), response);
}

void PortalStandIn::setOneBindPerSession(bool one)
{
    interface_.call(QStringLiteral("SetOneBindPerSession"), one);
}

void PortalStandIn::setGrantedTrigger(const QString& shortcutID, const QString& triggerDescription)
{
    interface_.call(QStringLiteral("SetGrantedTrigger"), shortcutID, triggerDescription);
}

void PortalStandIn::setColorScheme(uint colorScheme)
{
    interface_.call(QStringLiteral("SetColorScheme"), colorScheme);
}

void PortalStandIn::setStartResponse(uint response)
{
    interface_.call(QStringLiteral("SetStartResponse"), response);
}

void PortalStandIn::setStartAnswered(bool answered)
{
    interface_.call(QStringLiteral("SetStartAnswered"), answered);
}

bool PortalStandIn::setKeyRelay(const QString& program, const QString& waylandDisplay)
{
    const QDBusReply<bool> ready = interface_.call(QStringLiteral("SetKeyRelay"), program, waylandDisplay);
    return ready.isValid() && ready.value();
}

uint PortalStandIn::answerStarts()
{
    const QDBusReply<uint> reply = interface_.call(QStringLiteral("AnswerStarts"));
    return reply.isValid() ? reply.value() : 0;
}

void PortalStandIn::reset()
{
    interface_.call(QStringLiteral("Reset"));
}

QJsonArray PortalStandIn::requests(const QString& method)
{
    const QDBusReply<QString> reply = interface_.call(QStringLiteral("Requests"));
    QJsonArray found;
    if (!reply.isValid())
        return found;
    // The reply is one JSON array sent as text. Text that does not parse gives an empty array, so
    // nothing is found.
    for (const auto& request : QJsonDocument::fromJson(reply.value().toUtf8()).array())
        if (request.toObject().value(QStringLiteral("method")).toString() == method)
            found.append(request);
    return found;
}

} // namespace rezuror::test
