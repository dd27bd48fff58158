#!/usr/bin/python3
"""A desktop portal with the GlobalShortcuts interface, for the desktop tests:
it owns org.freedesktop.portal.Desktop on the private session bus of
tests/desktop/sandbox.sh, writes each call it gets to a log (one JSON object a
line) and answers as the desktop of --mode would. It ends by itself after
--lifetime seconds.

  fake_portal.py --log FILE [--mode MODE] [--lifetime S]    the portal
  fake_portal.py --control SIGNAL ID [SESSION]              makes it send
      Activated or Deactivated for ID, or ShortcutsChanged with the ids of
      ID (a comma-separated list, possibly empty), in SESSION (default: the
      last one made)
  fake_portal.py --forge SIGNAL ID NAME [--to-all]          another bus
      client (this process) sends SIGNAL for ID in the portal's last session,
      with the portal's interface and path, to the client NAME (or to all),
      then pings NAME: once it returns, NAME has read the signal
  fake_portal.py --ping NAME [--direct]                     a round trip
      from the portal (or, --direct, from this process) to the bus client
      NAME: once it returns, that client has read every signal the portal
      sent before (or, --direct, every message the bus had for it)

Modes:
  bind      version 2; binds what it is asked to, answering after each reply
  early     as bind, but every Response goes out before the method's reply
  decline   the user says no in the dialog (Response 1)
  dialog    the dialog is left open: BindShortcuts is never answered
  known     version 1; ListShortcuts lists both of Telvoro's ids already
"""
import argparse
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
CONTROL = "org.telvoro.test.FakePortal"
TELVORO_IDS = ["toggle-frame", "toggle-address-bar"]

XML = f"""<node>
  <interface name="{SHORTCUTS}">
    <method name="CreateSession">
      <arg type="a{{sv}}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{{sv}})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{{sv}}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="a{{sv}}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{{sv}}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{{sv}}"/></signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{{sv}})"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="in"/></method>
  </interface>
  <interface name="{CONTROL}">
    <method name="Send"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Ping"><arg type="s" direction="in"/></method>
    <method name="Session"><arg type="s" direction="out"/></method>
  </interface>
</node>"""


class Portal:
    def __init__(self, mode, log):
        self.mode = mode
        self.log = log
        self.session = ""
        self.serial = 0

    def write(self, entry):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def respond(self, connection, invocation, path, code, results, reply):
        def response():
            connection.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                                   GLib.Variant("(ua{sv})", (code, results)))
            self.write({"response": code, "path": path})
        if self.mode == "early":
            response()
            connection.flush_sync(None)
            invocation.return_value(reply)
        else:
            invocation.return_value(reply)
            GLib.timeout_add(50, lambda: response() and False)

    def method(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        self.write({"call": method, "interface": interface, "sender": sender, "args": args})
        if interface == CONTROL and method == "Ping":
            # From this connection, so that it travels behind every signal sent before.
            def pinged(source, result):
                try:
                    source.call_finish(result)
                    invocation.return_value(None)
                except GLib.Error as error:
                    invocation.return_gerror(error)
            connection.call(args[0], "/", "org.freedesktop.DBus.Peer", "Ping", None, None, Gio.DBusCallFlags.NONE,
                            10000, None, pinged)
            return
        if interface == CONTROL and method == "Session":
            invocation.return_value(GLib.Variant("(s)", (self.session,)))
            return
        if interface == CONTROL:
            signal, shortcut, session = args
            if signal == "ShortcutsChanged":
                ids = [i for i in shortcut.split(",") if i]
                parameters = GLib.Variant("(oa(sa{sv}))", (session or self.session, shortcut_list(ids)))
            else:
                parameters = GLib.Variant("(osta{sv})", (session or self.session, shortcut, 1, {}))
            connection.emit_signal(None, PATH, SHORTCUTS, signal, parameters)
            invocation.return_value(None)
            return
        if method == "Register":
            invocation.return_value(None)
            return
        options = args[-1]
        request = f"{PATH}/request/{sender[1:].replace('.', '_')}/{options.get('handle_token', 'none')}"
        reply = GLib.Variant("(o)", (request,))
        if method == "CreateSession":
            self.session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{options['session_handle_token']}"
            self.respond(connection, invocation, request, 0,
                         {"session_handle": GLib.Variant("s", self.session)}, reply)
        elif method == "ListShortcuts":
            listed = TELVORO_IDS if self.mode == "known" else []
            self.respond(connection, invocation, request, 0, {"shortcuts": shortcuts(listed)}, reply)
        elif method == "BindShortcuts":
            if self.mode == "dialog":
                invocation.return_value(reply)
            elif self.mode == "decline":
                self.respond(connection, invocation, request, 1, {}, reply)
            else:
                self.respond(connection, invocation, request, 0,
                             {"shortcuts": shortcuts([shortcut for shortcut, _ in args[1]])}, reply)

    def property(self, connection, sender, path, interface, name):
        self.write({"call": "Get", "interface": interface, "property": name, "sender": sender})
        return GLib.Variant("u", 1 if self.mode == "known" else 2)


def shortcut_list(ids):
    return [(i, {"trigger_description": GLib.Variant("s", "F")}) for i in ids]


def shortcuts(ids):
    return GLib.Variant("a(sa{sv})", shortcut_list(ids))


def serve(mode, log, lifetime):
    loop = GLib.MainLoop()
    portal = Portal(mode, log)
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, portal.method, portal.property, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("name lost", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.timeout_add_seconds(lifetime, loop.quit)
    loop.run()


def control(signal, shortcut, session):
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    connection.call_sync(NAME, PATH, CONTROL, "Send", GLib.Variant("(sss)", (signal, shortcut, session)),
                         None, Gio.DBusCallFlags.NONE, 10000, None)


def forge(signal, shortcut, name, to_all):
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session, = connection.call_sync(NAME, PATH, CONTROL, "Session", None, GLib.VariantType("(s)"),
                                    Gio.DBusCallFlags.NONE, 10000, None).unpack()
    parameters = GLib.Variant("(osta{sv})", (session, shortcut, 1, {}))
    # Sent to the client itself, a signal passes the bus's match rules: only
    # the client's own check of the sender stands in its way.
    connection.emit_signal(None if to_all else name, PATH, SHORTCUTS, signal, parameters)
    connection.call_sync(name, "/", "org.freedesktop.DBus.Peer", "Ping", None, None, Gio.DBusCallFlags.NONE,
                         10000, None)


def ping(name, direct):
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if direct:
        connection.call_sync(name, "/", "org.freedesktop.DBus.Peer", "Ping", None, None, Gio.DBusCallFlags.NONE,
                             10000, None)
    else:
        connection.call_sync(NAME, PATH, CONTROL, "Ping", GLib.Variant("(s)", (name,)), None,
                             Gio.DBusCallFlags.NONE, 20000, None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    parser.add_argument("--mode", default="bind", choices=["bind", "early", "decline", "dialog", "known"])
    parser.add_argument("--lifetime", type=int, default=240)
    parser.add_argument("--control", nargs="+", metavar="SIGNAL ID [SESSION]")
    parser.add_argument("--forge", nargs=3, metavar=("SIGNAL", "ID", "NAME"))
    parser.add_argument("--to-all", action="store_true")
    parser.add_argument("--ping", metavar="NAME")
    parser.add_argument("--direct", action="store_true")
    options = parser.parse_args()
    if options.forge:
        forge(*options.forge, options.to_all)
    elif options.ping:
        ping(options.ping, options.direct)
    elif options.control:
        signal, shortcut, *session = options.control
        control(signal, shortcut, session[0] if session else "")
    else:
        serve(options.mode, options.log, options.lifetime)


if __name__ == "__main__":
    main()
