#!/usr/bin/python3
"""The desktop's side of the portal on the headless Wayland test desktop.

The real xdg-desktop-portal frontend talks to the programs; behind it this process plays
the desktop: it implements org.freedesktop.impl.portal.GlobalShortcuts,
org.freedesktop.impl.portal.RemoteDesktop and org.freedesktop.impl.portal.Settings from the
interface files the portal's development package installs, grants what it is asked (or
refuses, when a test says so), and offers the tests an interface of their own,
org.rezuror.test.PortalStandIn, to press and release a bound shortcut, close the sessions,
change what it grants, switch the desktop between light and dark, and read back every
request it was handed.

    portal_stand_in.py BUS_NAME LOG_FILE
"""

import json
import os
import select
import subprocess
import sys
import time

from gi.repository import Gio, GLib

INTERFACES = "/usr/share/dbus-1/interfaces"
DESKTOP_PATH = "/org/freedesktop/portal/desktop"
APPEARANCE = "org.freedesktop.appearance"
TEST_PATH = "/org/rezuror/test/PortalStandIn"
TEST_INTERFACE = """
<node>
  <interface name="org.rezuror.test.PortalStandIn">
    <!-- Presses (Activated) or releases (Deactivated) a bound shortcut in every session that
         bound it; answers how many sessions it reached. -->
    <method name="Activate"><arg type="s" name="shortcut_id" direction="in"/>
      <arg type="u" name="sessions" direction="out"/></method>
    <method name="Deactivate"><arg type="s" name="shortcut_id" direction="in"/>
      <arg type="u" name="sessions" direction="out"/></method>
    <!-- The desktop ends every session (Closed), as when the user revokes the shortcuts. -->
    <method name="CloseSessions"><arg type="u" name="closed" direction="out"/></method>
    <!-- The response later binds get: 0 granted, 1 cancelled by the user, 2 failed. -->
    <method name="SetBindResponse"><arg type="u" name="response" direction="in"/></method>
    <!-- The desktop keeps a combination of its own for a shortcut (empty: grant the
         preferred one) and tells the sessions that bound it (ShortcutsChanged). -->
    <method name="SetGrantedTrigger"><arg type="s" name="shortcut_id" direction="in"/>
      <arg type="s" name="trigger_description" direction="in"/></method>
    <!-- The desktop's light or dark preference (org.freedesktop.appearance color-scheme:
         0 none, 1 dark, 2 light), told to the programs that follow it (SettingChanged). -->
    <method name="SetColorScheme"><arg type="u" name="color_scheme" direction="in"/></method>
    <!-- Whether a session that bound its shortcuts is refused another bind (response 2), as
         newer portals do. -->
    <method name="SetOneBindPerSession"><arg type="b" name="one" direction="in"/></method>
    <!-- The response later remote desktop starts get: 0 granted, 1 cancelled by the user
         (the grant refused), 2 failed. -->
    <method name="SetStartResponse"><arg type="u" name="response" direction="in"/></method>
    <!-- false: later remote desktop starts are never answered, as a desktop whose dialog
         nobody sees. -->
    <method name="SetStartAnswered"><arg type="b" name="answered" direction="in"/></method>
    <!-- Types the paste shortcuts it is handed (NotifyKeyboardKeycode) into a compositor, as
         a desktop's backend injects them: through the keyboard of the relay program given
         (tests/wayland/VirtualKeyboardRelay.cpp), started on that Wayland display. An empty
         program types nothing, as before. Answers whether the relay's keyboard is ready. -->
    <method name="SetKeyRelay"><arg type="s" name="program" direction="in"/>
      <arg type="s" name="wayland_display" direction="in"/>
      <arg type="b" name="ready" direction="out"/></method>
    <!-- The remote desktop starts kept waiting are answered now with the response later
         starts get, as a user who took a while over the dialog; how many were answered. -->
    <method name="AnswerStarts"><arg type="u" name="answered" direction="out"/></method>
    <!-- Every request so far, oldest first, as a JSON array of objects. -->
    <method name="Requests"><arg type="s" name="requests" direction="out"/></method>
    <!-- Forgets the requests and every setting a test made (the preference back to none). -->
    <method name="Reset"/>
  </interface>
</node>
"""

def interface_info(name):
    with open(f"{INTERFACES}/{name}.xml", encoding="utf-8") as file:
        return Gio.DBusNodeInfo.new_for_xml(file.read()).lookup_interface(name)


def answering(handler):
    """A method handler that answers every call: a fault in it is the caller's error reply,
    never a call left waiting."""
    def call(self, connection, sender, path, interface, method, parameters, invocation):
        try:
            handler(self, connection, sender, path, interface, method, parameters, invocation)
        except Exception as fault:  # noqa: BLE001 - any fault must reach the caller
            invocation.return_dbus_error("org.rezuror.test.PortalStandIn.Fault", repr(fault))
            raise
    return call


def plain(value):
    """A GVariant's value as JSON can hold it."""
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, dict):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    return value


class StandIn:
    def __init__(self, connection, log):
        self.connection = connection
        self.log = log
        self.sessions = {}  # session handle -> {"app_id", "shortcuts": {id: properties}, "id"}
        self.requests = []
        self.bind_response = 0
        self.one_bind_per_session = False
        self.start_response = 0
        self.start_answered = True
        self.unanswered = []  # invocations of starts kept waiting on purpose
        self.granted = {}  # shortcut id -> trigger description the desktop keeps
        self.color_scheme = 0  # no preference, as a desktop that states none
        self.session_info = interface_info("org.freedesktop.impl.portal.Session")
        self.relay = None  # the keyboard relay's process, while a test wants keys typed
        self.held = set()  # keys of the shortcut being handed that are down now
        self.chord = []    # every key of that shortcut, in the order they went down

    def note(self, **request):
        request["at"] = time.monotonic()
        self.requests.append(request)
        self.log.write(json.dumps(request) + "\n")
        self.log.flush()

    # --- the desktop's side of the portal ---------------------------------------------

    def export_session(self, handle, app_id, kind, owner):
        def call(connection, sender, path, interface, method, parameters, invocation):
            if method == "Close":
                self.note(method="Session.Close", session=path)
                self.drop_session(path)
                invocation.return_value(None)

        def get_property(connection, sender, path, interface, name):
            return GLib.Variant("u", 1) if name == "version" else None

        registration = self.connection.register_object(
            handle, self.session_info, call, get_property, None)
        self.sessions[handle] = {"app_id": app_id, "kind": kind, "shortcuts": {}, "bound": False,
                                 "registration": registration, "owner": owner}

    def drop_session(self, handle):
        session = self.sessions.pop(handle, None)
        if session is not None:
            self.connection.unregister_object(session["registration"])

    def frontend_gone(self, connection, sender, path, interface, signal, parameters):
        """A portal frontend that left the bus took its sessions with it, as on a desktop."""
        name, old_owner, new_owner = parameters.unpack()
        if new_owner:
            return
        for handle in [handle for handle, session in self.sessions.items()
                       if session["owner"] == name]:
            self.note(method="frontend.Gone", session=handle)
            self.drop_session(handle)

    def trigger_of(self, shortcut_id, properties):
        if self.granted.get(shortcut_id):
            return self.granted[shortcut_id]
        return properties.get("preferred_trigger", "")

    def described(self, session):
        return [(shortcut_id, {
            "description": GLib.Variant("s", properties.get("description", "")),
            "trigger_description": GLib.Variant("s", self.trigger_of(shortcut_id, properties)),
        }) for shortcut_id, properties in session["shortcuts"].items()]

    @answering
    def global_shortcuts(self, connection, sender, path, interface, method, parameters,
                         invocation):
        arguments = parameters.unpack()
        if method == "CreateSession":
            handle, session_handle, app_id, options = arguments
            self.note(method="GlobalShortcuts.CreateSession", session=session_handle,
                      app_id=app_id, options=plain(options))
            self.export_session(session_handle, app_id, "global-shortcuts", sender)
            invocation.return_value(GLib.Variant(
                "(ua{sv})", (0, {"session_id": GLib.Variant("s", session_handle)})))
        elif method == "BindShortcuts":
            handle, session_handle, shortcuts, parent_window, options = arguments
            self.note(method="GlobalShortcuts.BindShortcuts", session=session_handle,
                      shortcuts=plain(shortcuts), parent_window=parent_window,
                      response=self.bind_response)
            session = self.sessions.get(session_handle)
            bound_before = session is not None and session["bound"]
            if session is None or self.bind_response != 0 or (
                    self.one_bind_per_session and bound_before):
                invocation.return_value(GLib.Variant(
                    "(ua{sv})", (self.bind_response or 2, {})))
                return
            session["bound"] = True
            session["shortcuts"] = {shortcut_id: plain(properties)
                                    for shortcut_id, properties in shortcuts}
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {
                "shortcuts": GLib.Variant("a(sa{sv})", self.described(session))})))
        elif method == "ListShortcuts":
            handle, session_handle = arguments
            self.note(method="GlobalShortcuts.ListShortcuts", session=session_handle)
            session = self.sessions.get(session_handle)
            if session is None:
                invocation.return_value(GLib.Variant("(ua{sv})", (2, {})))
                return
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {
                "shortcuts": GLib.Variant("a(sa{sv})", self.described(session))})))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    @answering
    def remote_desktop(self, connection, sender, path, interface, method, parameters,
                       invocation):
        arguments = parameters.unpack()
        if method == "CreateSession":
            handle, session_handle, app_id, options = arguments
            self.note(method="RemoteDesktop.CreateSession", session=session_handle,
                      app_id=app_id)
            self.export_session(session_handle, app_id, "remote-desktop", sender)
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
        elif method == "SelectDevices":
            handle, session_handle, app_id, options = arguments
            self.note(method="RemoteDesktop.SelectDevices", session=session_handle,
                      options=plain(options))
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
        elif method == "Start":
            handle, session_handle, app_id, parent_window, options = arguments
            self.note(method="RemoteDesktop.Start", session=session_handle,
                      response=self.start_response, answered=self.start_answered)
            if not self.start_answered:
                self.unanswered.append((invocation, session_handle))
                return
            self.answer_start(invocation, session_handle)
        elif method.startswith("Notify"):
            # Keys and pointer events, kept for the tests that ask what was typed.
            session_handle, options, *values = arguments
            self.note(method="RemoteDesktop." + method, session=session_handle,
                      values=plain(values))
            if method == "NotifyKeyboardKeycode":
                self.follow_key(*values)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    # The evdev codes of the shortcuts a program hands for a paste, by the keys they hold.
    SHORTCUTS = {
        frozenset((29, 47)): "controlV",            # Ctrl+V
        frozenset((29, 42, 47)): "controlShiftV",   # Ctrl+Shift+V
        frozenset((42, 110)): "shiftInsert",        # Shift+Insert
    }

    def follow_key(self, keycode, state):
        """A real backend injects each key as it comes; the relay's keyboard types whole
        shortcuts, so the keys are gathered until the last one is let go, and the shortcut
        they make is typed then, before the call that let it go is answered, as the key
        would be in the compositor by then on a real desktop."""
        if state:
            self.held.add(keycode)
            self.chord.append(keycode)
            return
        self.held.discard(keycode)
        if self.held or not self.chord:
            return
        shortcut = self.SHORTCUTS.get(frozenset(self.chord))
        self.chord = []
        if self.relay is None:
            return
        answer = "unknown keys" if shortcut is None else self.relay_line(shortcut)
        self.note(method="test.KeyRelay", shortcut=shortcut, answer=answer)

    def relay_line(self, line):
        """Writes a line to the relay and reads its answer, within 10 s."""
        try:
            if line is not None:
                self.relay.stdin.write(line + "\n")
                self.relay.stdin.flush()
            readable, _, _ = select.select([self.relay.stdout], [], [], 10)
            return self.relay.stdout.readline().strip() if readable else "no answer"
        except OSError as error:
            return "gone: %s" % error

    def stop_relay(self):
        if self.relay is None:
            return
        self.relay.stdin.close()
        try:
            self.relay.wait(10)
        except subprocess.TimeoutExpired:
            self.relay.kill()
            self.relay.wait()
        self.relay = None

    def set_key_relay(self, program, wayland_display):
        self.stop_relay()
        self.held.clear()
        self.chord = []
        if not program:
            return False
        environment = dict(os.environ, WAYLAND_DISPLAY=wayland_display)
        self.relay = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      env=environment, text=True, bufsize=1)
        ready = self.relay_line(None) == "ready"
        if not ready:
            self.stop_relay()
        return ready

    def answer_start(self, invocation, session_handle):
        known = session_handle in self.sessions
        response = self.start_response if known else 2
        invocation.return_value(GLib.Variant("(ua{sv})", (response, {
            "devices": GLib.Variant("u", 1)} if response == 0 else {})))

    def appearance(self):
        return {"color-scheme": GLib.Variant("u", self.color_scheme)}

    @answering
    def settings(self, connection, sender, path, interface, method, parameters, invocation):
        arguments = parameters.unpack()
        if method == "Read":
            namespace, key = arguments
            value = self.appearance().get(key) if namespace == APPEARANCE else None
            if value is None:
                invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                             f"no setting {namespace} {key}")
                return
            invocation.return_value(GLib.Variant("(v)", (value,)))
        elif method == "ReadAll":
            (namespaces,) = arguments
            wanted = not namespaces or any(
                pattern in ("", APPEARANCE) or
                (pattern.endswith("*") and APPEARANCE.startswith(pattern[:-1]))
                for pattern in namespaces)
            invocation.return_value(GLib.Variant(
                "(a{sa{sv}})", ({APPEARANCE: self.appearance()} if wanted else {},)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def set_color_scheme(self, color_scheme):
        changed = color_scheme != self.color_scheme
        self.color_scheme = color_scheme
        self.note(method="test.SetColorScheme", color_scheme=color_scheme)
        if changed:
            self.connection.emit_signal(
                None, DESKTOP_PATH, "org.freedesktop.impl.portal.Settings", "SettingChanged",
                GLib.Variant("(ssv)", (APPEARANCE, "color-scheme",
                                       GLib.Variant("u", color_scheme))))

    def desktop_property(self, connection, sender, path, interface, name):
        if name == "version":
            return GLib.Variant("u", 1)
        if name == "AvailableDeviceTypes":
            return GLib.Variant("u", 1)  # the keyboard
        return None

    # --- the tests' side ---------------------------------------------------------------

    def emit_edge(self, signal, shortcut_id):
        reached = 0
        # The desktop's own clock in microseconds, as the interface says.
        timestamp = GLib.get_monotonic_time()
        for handle, session in self.sessions.items():
            if shortcut_id in session["shortcuts"]:
                self.connection.emit_signal(
                    None, DESKTOP_PATH, "org.freedesktop.impl.portal.GlobalShortcuts", signal,
                    GLib.Variant("(osta{sv})", (handle, shortcut_id, timestamp, {})))
                reached += 1
        self.note(method="test." + signal, shortcut=shortcut_id, sessions=reached)
        return reached

    @answering
    def test_call(self, connection, sender, path, interface, method, parameters, invocation):
        arguments = parameters.unpack()
        if method in ("Activate", "Deactivate"):
            signal = "Activated" if method == "Activate" else "Deactivated"
            invocation.return_value(GLib.Variant("(u)", (self.emit_edge(signal, arguments[0]),)))
        elif method == "CloseSessions":
            handles = list(self.sessions)
            for handle in handles:
                self.connection.emit_signal(None, handle, "org.freedesktop.impl.portal.Session",
                                            "Closed", None)
                self.drop_session(handle)
            self.note(method="test.CloseSessions", sessions=len(handles))
            invocation.return_value(GLib.Variant("(u)", (len(handles),)))
        elif method == "SetBindResponse":
            self.bind_response = arguments[0]
            invocation.return_value(None)
        elif method == "SetOneBindPerSession":
            self.one_bind_per_session = arguments[0]
            invocation.return_value(None)
        elif method == "SetGrantedTrigger":
            shortcut_id, description = arguments
            self.granted[shortcut_id] = description
            for handle, session in self.sessions.items():
                if shortcut_id in session["shortcuts"]:
                    self.connection.emit_signal(
                        None, DESKTOP_PATH, "org.freedesktop.impl.portal.GlobalShortcuts",
                        "ShortcutsChanged",
                        GLib.Variant("(oa(sa{sv}))", (handle, self.described(session))))
            invocation.return_value(None)
        elif method == "SetColorScheme":
            self.set_color_scheme(arguments[0])
            invocation.return_value(None)
        elif method == "SetStartResponse":
            self.start_response = arguments[0]
            invocation.return_value(None)
        elif method == "SetStartAnswered":
            self.start_answered = arguments[0]
            invocation.return_value(None)
        elif method == "SetKeyRelay":
            invocation.return_value(GLib.Variant("(b)", (self.set_key_relay(*arguments),)))
        elif method == "AnswerStarts":
            kept, self.unanswered = self.unanswered, []
            for start, session_handle in kept:
                self.note(method="test.AnswerStart", session=session_handle,
                          response=self.start_response)
                self.answer_start(start, session_handle)
            invocation.return_value(GLib.Variant("(u)", (len(kept),)))
        elif method == "Requests":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.requests),)))
        elif method == "Reset":
            self.requests.clear()
            self.set_key_relay("", "")
            self.bind_response = 0
            self.one_bind_per_session = False
            self.start_response = 0
            self.start_answered = True
            self.unanswered.clear()
            self.granted.clear()
            self.set_color_scheme(0)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    bus_name, log_path = sys.argv[1], sys.argv[2]
    log = open(log_path, "a", encoding="utf-8")
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    stand_in = StandIn(connection, log)
    connection.register_object(DESKTOP_PATH,
                               interface_info("org.freedesktop.impl.portal.GlobalShortcuts"),
                               stand_in.global_shortcuts, stand_in.desktop_property, None)
    connection.register_object(DESKTOP_PATH,
                               interface_info("org.freedesktop.impl.portal.RemoteDesktop"),
                               stand_in.remote_desktop, stand_in.desktop_property, None)
    connection.register_object(DESKTOP_PATH,
                               interface_info("org.freedesktop.impl.portal.Settings"),
                               stand_in.settings, stand_in.desktop_property, None)
    connection.register_object(TEST_PATH,
                               Gio.DBusNodeInfo.new_for_xml(TEST_INTERFACE).interfaces[0],
                               stand_in.test_call, None, None)
    connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                Gio.DBusSignalFlags.NONE, stand_in.frontend_gone)
    loop = GLib.MainLoop()

    def acquired(*_):
        log.write(json.dumps({"ready": bus_name}) + "\n")
        log.flush()

    def lost(*_):
        loop.quit()

    Gio.bus_own_name_on_connection(connection, bus_name, Gio.BusNameOwnerFlags.NONE,
                                   acquired, lost)
    loop.run()


if __name__ == "__main__":
    main()
