/* The desktop portal as a GNOME or KDE session offers it on the session bus that
 * DBUS_SESSION_BUS_ADDRESS names: org.freedesktop.portal.Desktop with its RemoteDesktop,
 * Clipboard and GlobalShortcuts interfaces, their Request and Session objects and Response
 * signals. GDBus checks every incoming call against the interfaces' real signatures.
 *
 * It grants every Start at once ("Start asked": the user would have seen the dialog; "Start
 * restored": a restore token it issued earlier was offered, so nobody was asked), or refuses
 * it with --deny. --offer names the interfaces it offers (remote_desktop,clipboard,
 * global_shortcuts; all by default). With --screenshot FILE it also offers Screenshot, answered
 * with a fresh copy of FILE (a PNG) in the folder the FILE is in, as a desktop saves the picture
 * it took. Each call it takes is printed as one line; "ready" once it owns its name.
 *
 * The test drives the other side through /test/control (interface test.FakePortal): Activate
 * and Deactivate a bound shortcut, Paste our clipboard as another program would, Copy a text
 * as another program would, and CloseSessions as a desktop that ends them. PasteUnread asks for
 * our clipboard as a program that never reads what it asked for (it returns at once), and
 * Misshapen sends the clipboard's two signals with arguments of the wrong shape.
 */
#include <errno.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* A macro rather than a variable, so that the compiler can join it to the "/request/%s/%s" and
   "/session/%s/%s" formats. */
#define PORTAL_PATH "/org/freedesktop/portal/desktop"

/* The handlers rely on these signatures: GDBus answers a call with an unknown method or wrong
   argument types by itself, so the handlers unpack parameters with fixed formats and let their
   last else branch stand for the methods that remain. A method added here needs a branch in
   on_remote_desktop, or it would be taken for a key event. */
static const char* kRemoteDesktopXml =
    "<node><interface name='org.freedesktop.portal.RemoteDesktop'>"
    "<method name='CreateSession'><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='SelectDevices'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='Start'><arg type='o' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='NotifyKeyboardKeycode'><arg type='o' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='in'/></method>"
    "<method name='NotifyKeyboardKeysym'><arg type='o' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='in'/></method>"
    "<property name='AvailableDeviceTypes' type='u' access='read'/>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

/* An 'h' argument is not a descriptor but an index into the descriptor list sent with the message,
   which is why the replies below carry "(h)" with 0 and a list of one. The first argument of each
   method is the session, and on_clipboard counts on that. */
static const char* kClipboardXml =
    "<node><interface name='org.freedesktop.portal.Clipboard'>"
    "<method name='RequestClipboard'><arg type='o' direction='in'/>"
    "<arg type='a{sv}' direction='in'/></method>"
    "<method name='SetSelection'><arg type='o' direction='in'/>"
    "<arg type='a{sv}' direction='in'/></method>"
    "<method name='SelectionWrite'><arg type='o' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='h' direction='out'/></method>"
    "<method name='SelectionWriteDone'><arg type='o' direction='in'/>"
    "<arg type='u' direction='in'/><arg type='b' direction='in'/></method>"
    "<method name='SelectionRead'><arg type='o' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='h' direction='out'/></method>"
    "<signal name='SelectionOwnerChanged'><arg type='o'/><arg type='a{sv}'/></signal>"
    "<signal name='SelectionTransfer'><arg type='o'/><arg type='s'/><arg type='u'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

static const char* kGlobalShortcutsXml =
    "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
    "<method name='CreateSession'><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='BindShortcuts'><arg type='o' direction='in'/>"
    "<arg type='a(sa{sv})' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<signal name='Activated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/>"
    "</signal>"
    "<signal name='Deactivated'><arg type='o'/><arg type='s'/><arg type='t'/>"
    "<arg type='a{sv}'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

/* Parsed once in on_bus and shared by the objects that create_session registers, one for each
   session. */
static const char* kSessionXml =
    "<node><interface name='org.freedesktop.portal.Session'>"
    "<method name='Close'/><signal name='Closed'><arg type='a{sv}'/></signal>"
    "</interface></node>";

/* Paste has a result, the text that was read, so its reply waits for the transfer to end. The
   other methods are answered before their handler returns. */
static const char* kControlXml =
    "<node><interface name='test.FakePortal'>"
    "<method name='Activate'><arg type='s' direction='in'/></method>"
    "<method name='Deactivate'><arg type='s' direction='in'/></method>"
    "<method name='Paste'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
    "<method name='Copy'><arg type='s' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='CloseSessions'/>"
    "<method name='PasteUnread'><arg type='s' direction='in'/></method>"
    "<method name='Misshapen'/>"
    "</interface></node>";

static const char* kScreenshotXml =
    "<node><interface name='org.freedesktop.portal.Screenshot'>"
    "<method name='Screenshot'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

/* One open session, of either kind. It is made by create_session and freed by remove_session, and
   it sits in `sessions` in between. The flags start out FALSE and are only ever set by the calls
   that the client makes on the session. */
typedef struct {
    /* Owned by the session. It is both the object path on the bus and the handle that clients pass
       back, so find_session compares against it. */
    char* path;
    gboolean remote_desktop;
    /* Set by RequestClipboard. Start reports it as clipboard_enabled, and the other clipboard
       calls are refused without it. */
    gboolean clipboard_requested;
    gboolean restored; /* SelectDevices offered a token this portal issued */
    /* Set by a granted Start. Key events and the clipboard calls other than RequestClipboard need
       it; a shortcuts session does without. */
    gboolean started;
    /* What GDBus returned for the session's object; remove_session needs it to take the object off
       the bus. */
    guint registration;
} Session;

/* Set in on_bus before any object is registered, so the handlers can use it freely. They run one
   at a time from the main loop in main, which is why none of the state below has a lock. */
static GDBusConnection* bus = NULL;
static gboolean offer_remote_desktop = TRUE, offer_clipboard = TRUE, offer_shortcuts = TRUE;
static gboolean deny = FALSE;
static const char* screenshot_file = NULL;
static int screenshot_count = 0;
/* In the order of creation, which clipboard_session uses to find the newest. The array has no free
   function: remove_session frees what it takes out. */
static GPtrArray* sessions = NULL;      /* Session* */
static GHashTable* issued_tokens = NULL; /* restore tokens handed out */
/* An entry outlives its session, so a path found here may name a session that is gone;
   emit_shortcut checks for that. */
static GHashTable* bound = NULL;         /* shortcut id -> session path of its last binding */
static int token_count = 0;
/* Number of the latest transfer, raised before it is announced, so the first one is 1.
   SelectionWrite is accepted for this number only. */
static guint32 transfer_serial = 0;
/* The Paste call still waiting for its reply, or NULL. While it is set, paste refuses another one,
   so `pasted` collects one text at a time. */
static GDBusMethodInvocation* pending_paste = NULL;
static GString* pasted = NULL;
/* The reading end of each transfer that is never read, kept open to the end. */
static gboolean unread_transfer = FALSE;
/* Type and text of the last Copy, replaced together; both are NULL until the first Copy. */
static char* copied_mime = NULL;
static char* copied_data = NULL;
/* Holds its own reference, since the node it was parsed from is released in on_bus. */
static GDBusInterfaceInfo* session_info = NULL;

static void say(const char* format, ...) G_GNUC_PRINTF(1, 2);
/* Prints one line of the log that the test reads. The declaration above carries the printf
   attribute, so the compiler checks the arguments against the format. */
static void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    /* Output to a pipe is buffered in blocks, so without the flush a test waiting for a line would
       not see it until much later. */
    fflush(stdout);
}

/* ":1.42" as a path element: "1_42". */
static char* sender_element(const char* sender) {
    char* element = g_strdup(sender[0] == ':' ? sender + 1 : sender);
    for (char* c = element; *c; ++c)
        if (*c == '.')
            *c = '_';
    return element;
}

/* Gives a string option, or the fallback when the key is missing or holds another type. Both ways
   return a copy, so the caller frees the result without asking where it came from. */
static char* token_of(GVariant* options, const char* key, const char* fallback) {
    const char* token = NULL;
    if (g_variant_lookup(options, key, "&s", &token))
        return g_strdup(token);
    return g_strdup(fallback);
}

/* Builds the path of the Request object from the caller's bus name and its handle_token. Sender
   ":1.42" with the token "abc" gives /org/freedesktop/portal/desktop/request/1_42/abc, which the
   client can work out beforehand and so subscribe to Response before it calls. Without a token the
   last element is "t". The caller frees the path. */
static char* request_path(const char* sender, GVariant* options) {
    char* element = sender_element(sender);
    char* token = token_of(options, "handle_token", "t");
    char* path = g_strdup_printf(PORTAL_PATH "/request/%s/%s", element, token);
    g_free(element), g_free(token);
    return path;
}

/* The reply with the request's path, then its Response, in this order on the bus. */
static void respond(GDBusMethodInvocation* invocation, const char* path, guint32 code,
                    GVariant* results) {
    /* This uses up the invocation, so a handler that calls respond must not answer again. Both
       messages leave on one connection, which keeps their order. */
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path));
    g_dbus_connection_emit_signal(bus, NULL, path, "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", code, results), NULL);
}

/* An empty a{sv}. The element type has to be given, as there is no child to take it from. The
   result is floating and is consumed by the "@a{sv}" it is passed to, so nobody unrefs it. */
static GVariant* empty_results(void) {
    return g_variant_new_array(G_VARIANT_TYPE("{sv}"), NULL, 0);
}

/* Looks a handle up by its exact path. An unknown or already closed one gives NULL, which most
   callers hand to fail_unless_session to turn into an error reply. */
static Session* find_session(const char* path) {
    for (guint i = 0; i < sessions->len; ++i) {
        Session* session = g_ptr_array_index(sessions, i);
        if (strcmp(session->path, path) == 0)
            return session;
    }
    return NULL;
}

/* Takes the session off the bus and frees it. Anything that still needs its path, such as the
   Closed signal, has to come before this call. */
static void remove_session(Session* session) {
    g_dbus_connection_unregister_object(bus, session->registration);
    /* Keeps the order of the remaining sessions, as clipboard_session needs;
       g_ptr_array_remove_fast would move the last one into the gap. */
    g_ptr_array_remove(sessions, session);
    g_free(session->path);
    g_free(session);
}

/* Serves the sessions' objects, whose one method is Close. The registration carries no user data,
   so the session is found again by the path that was called. A client that closes its own session
   gets the reply but no Closed signal; that one comes from close_sessions. */
static void on_session_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
                            const gchar* interface, const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)sender, (void)interface, (void)method, (void)parameters, (void)data;
    say("Close %s", path);
    Session* session = find_session(path);
    g_dbus_method_invocation_return_value(invocation, NULL);
    if (session)
        remove_session(session);
}

/* Opens a session for either interface and answers through a Request. Two tokens are at work:
   session_handle_token names the session's path and handle_token the request's, with "s" and "t"
   standing in when they are missing. */
static void create_session(GDBusMethodInvocation* invocation, const char* sender,
                           GVariant* options, gboolean remote_desktop) {
    static const GDBusInterfaceVTable vtable = {on_session_call, NULL, NULL, {0}};
    char* element = sender_element(sender);
    char* token = token_of(options, "session_handle_token", "s");
    Session* session = g_new0(Session, 1);
    session->path = g_strdup_printf(PORTAL_PATH "/session/%s/%s", element, token);
    session->remote_desktop = remote_desktop;
    /* The object exists before the Response tells the client its path, so a Close sent right after
       that finds it. */
    session->registration = g_dbus_connection_register_object(bus, session->path, session_info,
                                                              &vtable, NULL, NULL, NULL);
    g_ptr_array_add(sessions, session);
    say("CreateSession %s %s", remote_desktop ? "remote_desktop" : "global_shortcuts",
        session->path);
    GVariantDict results;
    g_variant_dict_init(&results, NULL);
    /* The handle travels as a string here, while the methods that take it back declare it as an
       object path. */
    g_variant_dict_insert(&results, "session_handle", "s", session->path);
    char* path = request_path(sender, options);
    respond(invocation, path, 0, g_variant_dict_end(&results));
    g_free(path), g_free(element), g_free(token);
}

/* Returns TRUE when the call may go on. On FALSE it has already sent the error, and as an
   invocation can be answered only once, the caller must leave without replying. `started` asks for
   a session that Start has granted, too; a NULL session is refused either way. */
static gboolean fail_unless_session(GDBusMethodInvocation* invocation, Session* session,
                                    gboolean started) {
    if (!session) {
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_ACCESS_DENIED, "No such session");
        return FALSE;
    }
    if (started && !session->started) {
        g_dbus_method_invocation_return_error_literal(
            invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "The session was not started");
        return FALSE;
    }
    return TRUE;
}

static void select_devices(GDBusMethodInvocation* invocation, const char* sender,
                           GVariant* parameters) {
    const char* handle = NULL;
    GVariant* options = NULL;
    /* "&o" borrows the handle from `parameters`, while "@a{sv}" gives a reference of our own that
       has to be released on both paths, hence the unref after the if. */
    g_variant_get(parameters, "(&o@a{sv})", &handle, &options);
    Session* session = find_session(handle);
    if (fail_unless_session(invocation, session, FALSE)) {
        guint32 types = 0, persist = 0;
        /* g_variant_lookup leaves its target alone when the key is missing, so "none" is both what
           gets printed and what is looked up below. The issued tokens all read "restore-N", so
           "none" matches nothing and the session counts as not restored. */
        const char* token = "none";
        g_variant_lookup(options, "types", "u", &types);
        g_variant_lookup(options, "persist_mode", "u", &persist);
        g_variant_lookup(options, "restore_token", "&s", &token);
        say("SelectDevices types=%u persist_mode=%u restore_token=%s", types, persist, token);
        char* path = request_path(sender, options);
        /* A known token is used up; the grant it carries holds for this session. */
        session->restored = g_hash_table_remove(issued_tokens, token);
        respond(invocation, path, 0, empty_results());
        g_free(path);
    }
    g_variant_unref(options);
}

/* Answers the dialog's part: a refusal is a Response with code 1 and no results, a grant one with
   code 0 and a new token. The token chain runs across sessions: the first Start prints "asked
   token=restore-1"; a later session that offers restore-1 in SelectDevices gets "restored
   token=restore-2"; offering restore-1 once more leads to "asked" again, because it was used up. */
static void start(GDBusMethodInvocation* invocation, const char* sender, GVariant* parameters) {
    const char* handle = NULL;
    const char* parent = NULL;
    GVariant* options = NULL;
    g_variant_get(parameters, "(&o&s@a{sv})", &handle, &parent, &options);
    Session* session = find_session(handle);
    if (fail_unless_session(invocation, session, FALSE)) {
        char* path = request_path(sender, options);
        const gboolean restored = session->restored;
        if (deny && !restored) {
            say("Start denied");
            respond(invocation, path, 1, empty_results());
        } else {
            char* token = g_strdup_printf("restore-%d", ++token_count);
            /* The table frees its keys, so it gets a copy; `token` itself is still needed for the
               results and is freed below. */
            g_hash_table_add(issued_tokens, g_strdup(token));
            say("Start %s token=%s", restored ? "restored" : "asked", token);
            session->started = TRUE;
            GVariantDict results;
            g_variant_dict_init(&results, NULL);
            g_variant_dict_insert(&results, "devices", "u", 1u);
            /* Reflects the moment of Start: RequestClipboard has to come earlier for this to be
               true. */
            g_variant_dict_insert(&results, "clipboard_enabled", "b",
                                  session->clipboard_requested);
            g_variant_dict_insert(&results, "restore_token", "s", token);
            respond(invocation, path, 0, g_variant_dict_end(&results));
            g_free(token);
        }
        g_free(path);
    }
    g_variant_unref(options);
}

/* Logs a key event instead of typing anything. A keysym is printed in hex and a keycode in
   decimal, and any state but 0 counts as down: keysym 65293 with state 1 prints "keysym 0xff0d
   down", keycode 28 with state 0 prints "keycode 28 up". */
static void notify_key(GDBusMethodInvocation* invocation, GVariant* parameters, gboolean keysym) {
    const char* handle = NULL;
    gint32 key = 0;
    guint32 state = 0;
    g_variant_get(parameters, "(&oa{sv}iu)", &handle, NULL, &key, &state);
    if (!fail_unless_session(invocation, find_session(handle), TRUE))
        return;
    if (keysym)
        say("keysym 0x%x %s", (unsigned)key, state ? "down" : "up");
    else
        say("keycode %d %s", key, state ? "down" : "up");
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static void on_remote_desktop(GDBusConnection* connection, const gchar* sender, const gchar* path,
                              const gchar* interface, const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)path, (void)interface, (void)data;
    if (strcmp(method, "CreateSession") == 0) {
        GVariant* options = g_variant_get_child_value(parameters, 0);
        create_session(invocation, sender, options, TRUE);
        g_variant_unref(options);
    } else if (strcmp(method, "SelectDevices") == 0) {
        select_devices(invocation, sender, parameters);
    } else if (strcmp(method, "Start") == 0) {
        start(invocation, sender, parameters);
    } else {
        /* Only the two Notify methods are left here, and they differ in nothing but the meaning of
           the number. */
        notify_key(invocation, parameters, strcmp(method, "NotifyKeyboardKeysym") == 0);
    }
}

/* Tells clients who holds the clipboard now and in which types. The signal is sent from the
   portal's own path to all listeners, so the session's path in the first argument is how a client
   knows that it is meant. `mime_types` has to end with NULL, since its length is given as -1. */
static void owner_changed(Session* session, const char* const* mime_types, gboolean ours) {
    GVariantDict options;
    g_variant_dict_init(&options, NULL);
    g_variant_dict_insert_value(&options, "mime_types", g_variant_new_strv(mime_types, -1));
    g_variant_dict_insert(&options, "session_is_owner", "b", ours);
    g_dbus_connection_emit_signal(bus, NULL, PORTAL_PATH, "org.freedesktop.portal.Clipboard",
                                  "SelectionOwnerChanged",
                                  g_variant_new("(o@a{sv})", session->path,
                                                g_variant_dict_end(&options)),
                                  NULL);
}

static void set_selection(GDBusMethodInvocation* invocation, Session* session,
                          GVariant* options) {
    const char** mime_types = NULL;
    /* "^a&s" allocates the array but borrows the strings from `options`. That is why g_free alone
       releases it, and why on_clipboard keeps `options` until this function has returned. */
    if (!g_variant_lookup(options, "mime_types", "^a&s", &mime_types)) {
        g_dbus_method_invocation_return_error_literal(
            invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "mime_types is missing");
        return;
    }
    char* joined = g_strjoinv(" ", (char**)mime_types);
    say("SetSelection %s", joined);
    g_free(joined);
    /* The reply goes out first, so the client learns that its SetSelection worked before it hears
       of the new owner. */
    g_dbus_method_invocation_return_value(invocation, NULL);
    owner_changed(session, mime_types, TRUE);
    g_free(mime_types);
}

/* Answers the waiting Paste, with an error or with the text collected so far. With none waiting it
   does nothing, so the end of the pipe may still arrive after a SelectionWriteDone of false has
   given the answer. */
static void finish_paste(const char* error) {
    if (!pending_paste)
        return;
    if (error)
        g_dbus_method_invocation_return_error_literal(pending_paste, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_FAILED, error);
    else
        g_dbus_method_invocation_return_value(pending_paste, g_variant_new("(s)", pasted->str));
    /* Replying has used up the invocation. Clearing the pointer prevents a second reply and lets
       the next Paste in. */
    pending_paste = NULL;
}

/* Runs whenever the pipe of a transfer has data or has been closed. Each run takes up to 4096
   bytes, so a text of 10000 bytes needs at least three, and one more that reads 0 and finishes the
   paste. */
static gboolean on_transfer_data(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)condition, (void)data;
    char buffer[4096];
    const ssize_t got = read(g_io_channel_unix_get_fd(channel), buffer, sizeof buffer);
    if (got > 0) {
        g_string_append_len(pasted, buffer, got);
        return G_SOURCE_CONTINUE;
    }
    finish_paste(got < 0 ? g_strerror(errno) : NULL);
    /* Removing the watch drops the last reference to the channel, which closes the reading end. */
    return G_SOURCE_REMOVE;
}

/* Hands the client the writing end of a new pipe for the transfer that paste announced. The pipe
   is created last in the condition, so a refused serial leaves no descriptors behind. */
static void selection_write(GDBusMethodInvocation* invocation, guint32 serial) {
    int pipe_ends[2];
    if (serial != transfer_serial || (!pending_paste && !unread_transfer) ||
        pipe(pipe_ends) != 0) {
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_FAILED, "No such transfer");
        return;
    }
    say("SelectionWrite %u", serial);
    /* A transfer that is not read gets no watch. The client can write until the pipe is full and
       then has to wait; closing our end instead would show it a broken pipe, which is a different
       case. Clearing the flag first makes it hold for one SelectionWrite. */
    if (unread_transfer) {
        unread_transfer = FALSE;
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe_ends[1], 1);
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation,
                                                                g_variant_new("(h)", 0), fds);
        g_object_unref(fds);
        return; /* pipe_ends[0] stays open and unread */
    }
    GIOChannel* channel = g_io_channel_unix_new(pipe_ends[0]);
    /* The channel serves only for the watch and for closing the descriptor; on_transfer_data reads
       from the descriptor itself. */
    g_io_channel_set_close_on_unref(channel, TRUE);
    /* G_IO_HUP is needed as well as G_IO_IN: a client that closes its end without writing causes
       only a hangup, and that has to end the paste with an empty text. */
    g_io_add_watch(channel, G_IO_IN | G_IO_HUP | G_IO_ERR, on_transfer_data, NULL);
    /* The watch holds its own reference, so the channel lives on until the watch is removed. */
    g_io_channel_unref(channel);
    /* The list takes over the descriptor and closes our copy once the message is sent and the list
       is gone. This matters: while a writing end stayed open on this side, the read in
       on_transfer_data would not come to an end of file. */
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe_ends[1], 1);
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                            fds);
    g_object_unref(fds);
}

/* Gives the client the text of the last Copy through a pipe. The type must be exactly the one that
   was copied; before the first Copy there is none to match. */
static void selection_read(GDBusMethodInvocation* invocation, const char* mime_type) {
    int pipe_ends[2];
    if (!copied_mime || strcmp(mime_type, copied_mime) != 0 || pipe(pipe_ends) != 0) {
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_FAILED, "Nothing of that type");
        return;
    }
    say("SelectionRead %s", mime_type);
    const size_t length = strlen(copied_data);
    /* The text is written before anyone holds the reading end, so it has to fit in the pipe's
       buffer. */
    if (write(pipe_ends[1], copied_data, length) != (ssize_t)length)
        say("short write");
    /* With the writing end closed, the client reads the text and then an end of file. */
    close(pipe_ends[1]);
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe_ends[0], 1);
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                            fds);
    g_object_unref(fds);
}

/* Checks that all clipboard calls share come first, then the method is chosen: the session must
   exist, it must be started, and RequestClipboard must have been made on it. */
static void on_clipboard(GDBusConnection* connection, const gchar* sender, const gchar* path,
                         const gchar* interface, const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    const char* handle = NULL;
    g_variant_get_child(parameters, 0, "&o", &handle);
    Session* session = find_session(handle);
    /* RequestClipboard is the exception, as it belongs before Start, which reports its outcome. */
    const gboolean need_started = strcmp(method, "RequestClipboard") != 0;
    if (!fail_unless_session(invocation, session, need_started))
        return;
    if (strcmp(method, "RequestClipboard") == 0) {
        say("RequestClipboard");
        session->clipboard_requested = TRUE;
        g_dbus_method_invocation_return_value(invocation, NULL);
    } else if (!session->clipboard_requested) {
        g_dbus_method_invocation_return_error_literal(
            invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "Clipboard not requested");
    } else if (strcmp(method, "SetSelection") == 0) {
        GVariant* options = g_variant_get_child_value(parameters, 1);
        set_selection(invocation, session, options);
        g_variant_unref(options);
    } else if (strcmp(method, "SelectionWrite") == 0) {
        guint32 serial = 0;
        g_variant_get_child(parameters, 1, "u", &serial);
        selection_write(invocation, serial);
    } else if (strcmp(method, "SelectionWriteDone") == 0) {
        guint32 serial = 0;
        gboolean success = FALSE;
        g_variant_get(parameters, "(&oub)", NULL, &serial, &success);
        say("SelectionWriteDone %u %s", serial, success ? "true" : "false");
        g_dbus_method_invocation_return_value(invocation, NULL);
        /* Success does not end the paste here, because bytes may still be waiting in the pipe;
           on_transfer_data finishes it at the end of file. A failure is answered at once. */
        if (!success)
            finish_paste("The owner could not write the selection");
    } else {
        /* SelectionRead, the one method left. */
        const char* mime_type = NULL;
        g_variant_get_child(parameters, 1, "&s", &mime_type);
        selection_read(invocation, mime_type);
    }
}

/* Accepts each shortcut with the trigger the client prefers, as if the user had changed nothing,
   and returns the list in the Response. The session need not be started, since GlobalShortcuts has
   no Start. */
static void bind_shortcuts(GDBusMethodInvocation* invocation, const char* sender,
                           GVariant* parameters) {
    const char* handle = NULL;
    const char* parent = NULL;
    GVariantIter* shortcuts = NULL;
    GVariant* options = NULL;
    g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &handle, &shortcuts, &parent, &options);
    Session* session = find_session(handle);
    if (fail_unless_session(invocation, session, FALSE)) {
        GVariantBuilder chosen;
        g_variant_builder_init(&chosen, G_VARIANT_TYPE("a(sa{sv})"));
        const char* id = NULL;
        GVariant* properties = NULL;
        /* `id` is borrowed from the message, but `properties` is a new reference in each round,
           released at the end of the loop body. */
        while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &properties)) {
            const char* description = "";
            const char* trigger = "";
            g_variant_lookup(properties, "description", "&s", &description);
            g_variant_lookup(properties, "preferred_trigger", "&s", &trigger);
            say("bind %s %s %s", id, trigger, description);
            /* Binding an id again replaces the path, so the shortcut then belongs to the session
               that bound it last. The table frees the old path and takes over both copies. */
            g_hash_table_insert(bound, g_strdup(id), g_strdup(session->path));
            GVariantDict result;
            g_variant_dict_init(&result, NULL);
            g_variant_dict_insert(&result, "description", "s", description);
            g_variant_dict_insert(&result, "trigger_description", "s", trigger);
            g_variant_builder_add(&chosen, "(s@a{sv})", id, g_variant_dict_end(&result));
            g_variant_unref(properties);
        }
        say("BindShortcuts %s", handle);
        GVariantDict results;
        g_variant_dict_init(&results, NULL);
        g_variant_dict_insert_value(&results, "shortcuts", g_variant_builder_end(&chosen));
        char* path = request_path(sender, options);
        respond(invocation, path, 0, g_variant_dict_end(&results));
        g_free(path);
    }
    g_variant_iter_free(shortcuts);
    g_variant_unref(options);
}

static void on_global_shortcuts(GDBusConnection* connection, const gchar* sender,
                                const gchar* path, const gchar* interface, const gchar* method,
                                GVariant* parameters, GDBusMethodInvocation* invocation,
                                gpointer data) {
    (void)connection, (void)path, (void)interface, (void)data;
    if (strcmp(method, "CreateSession") == 0) {
        GVariant* options = g_variant_get_child_value(parameters, 0);
        create_session(invocation, sender, options, FALSE);
        g_variant_unref(options);
    } else {
        bind_shortcuts(invocation, sender, parameters);
    }
}

/* Plays the key press or release for the test. The signal is sent before the reply. An id that was
   not bound, or whose session has since closed, gives the test an error instead of a signal that
   no one would expect. */
static void emit_shortcut(GDBusMethodInvocation* invocation, const char* signal, const char* id) {
    const char* session = g_hash_table_lookup(bound, id);
    if (!session || !find_session(session)) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                              "No open session bound %s", id);
        return;
    }
    /* g_get_monotonic_time counts microseconds, so dividing by 1000 gives milliseconds. The cast
       matters for the varargs: "t" reads a 64-bit unsigned value. */
    g_dbus_connection_emit_signal(
        bus, NULL, PORTAL_PATH, "org.freedesktop.portal.GlobalShortcuts", signal,
        g_variant_new("(ost@a{sv})", session, id, (guint64)g_get_monotonic_time() / 1000,
                      empty_results()),
        NULL);
    g_dbus_method_invocation_return_value(invocation, NULL);
}

/* Finds the newest session that has asked for the clipboard and been started, or NULL. The index
   is unsigned, so it runs from len down to 1 and is lowered on use; a test for i >= 0 would hold
   forever. */
static Session* clipboard_session(void) {
    for (guint i = sessions->len; i > 0; --i) {
        Session* session = g_ptr_array_index(sessions, i - 1);
        if (session->clipboard_requested && session->started)
            return session;
    }
    return NULL;
}

/* Another program asks for our clipboard as `mime_type`: the reply to `invocation` comes with
 * what it read, or at once when it never reads. */
static void paste(GDBusMethodInvocation* invocation, const char* mime_type, gboolean read) {
    Session* session = clipboard_session();
    if (!session || pending_paste) {
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_FAILED, "Nobody to paste from");
        return;
    }
    if (read) {
        /* From here the call belongs to finish_paste, which replies once the client has written
           its text or reported a failure. The buffer is emptied for it, as it still holds the text
           of the previous paste. */
        pending_paste = invocation;
        g_string_truncate(pasted, 0);
    } else {
        unread_transfer = TRUE;
    }
    /* The client is expected to answer with SelectionWrite and this serial. The flag or the
       pending call is already set at this point, since selection_write refuses a transfer without
       either. */
    g_dbus_connection_emit_signal(bus, NULL, PORTAL_PATH, "org.freedesktop.portal.Clipboard",
                                  "SelectionTransfer",
                                  g_variant_new("(osu)", session->path, mime_type,
                                                ++transfer_serial),
                                  NULL);
    if (!read)
        g_dbus_method_invocation_return_value(invocation, NULL);
}

/* Sends both signals twice, once with a lone string and once with no arguments, four in all. Path,
   interface and name are the real ones, so a client's subscription matches and its handler has to
   cope with the arguments. */
static void misshapen(GDBusMethodInvocation* invocation) {
    const char* signals[] = {"SelectionTransfer", "SelectionOwnerChanged"};
    for (size_t i = 0; i < G_N_ELEMENTS(signals); ++i) {
        g_dbus_connection_emit_signal(bus, NULL, PORTAL_PATH, "org.freedesktop.portal.Clipboard",
                                      signals[i], g_variant_new("(s)", "not a session"), NULL);
        g_dbus_connection_emit_signal(bus, NULL, PORTAL_PATH, "org.freedesktop.portal.Clipboard",
                                      signals[i], NULL, NULL);
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

/* Makes another program the clipboard's owner. The text is stored before the signals go out, so a
   client that reads at once gets the new one. */
static void copy(GDBusMethodInvocation* invocation, const char* mime_type, const char* text) {
    g_free(copied_mime), g_free(copied_data);
    copied_mime = g_strdup(mime_type);
    copied_data = g_strdup(text);
    const char* mime_types[] = {mime_type, NULL};
    for (guint i = 0; i < sessions->len; ++i) {
        Session* session = g_ptr_array_index(sessions, i);
        /* Being started is not asked for here, unlike in clipboard_session: a session hears of the
           new owner as soon as it has requested the clipboard. */
        if (session->clipboard_requested)
            owner_changed(session, mime_types, FALSE);
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

/* Works from the newest session back to the oldest. Each round shortens the array through
   remove_session, which is what ends the loop, and the reply comes when none is left. */
static void close_sessions(GDBusMethodInvocation* invocation) {
    while (sessions->len > 0) {
        Session* session = g_ptr_array_index(sessions, sessions->len - 1);
        g_dbus_connection_emit_signal(bus, NULL, session->path, "org.freedesktop.portal.Session",
                                      "Closed", g_variant_new("(@a{sv})", empty_results()), NULL);
        say("Closed %s", session->path);
        remove_session(session);
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

/* A copy of the screenshot file beside it, answered by its URI. */
static void on_screenshot(GDBusConnection* connection, const gchar* sender, const gchar* path,
                          const gchar* interface, const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)path, (void)interface, (void)method, (void)data;
    /* The options are the second argument; the first, the parent window, is not used. */
    GVariant* options = g_variant_get_child_value(parameters, 1);
    gboolean interactive = FALSE;
    g_variant_lookup(options, "interactive", "b", &interactive);
    char* request = request_path(sender, options);
    g_variant_unref(options);
    /* on_bus exports this interface only when a file was given, so the name is not NULL here. */
    char* folder = g_path_get_dirname(screenshot_file);
    /* The counter rises on each call, even one that fails, so pictures taken in one run do not
       overwrite each other: Screenshot-1.png, then Screenshot-2.png. */
    char* name = g_strdup_printf("Screenshot-%d.png", ++screenshot_count);
    char* copy = g_build_filename(folder, name, NULL);
    gchar* bytes = NULL;
    gsize size = 0;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    /* Stays 2, with empty results, unless the file could be both read and written again; then it
       becomes 0 and the results hold the URI. */
    guint32 code = 2;
    if (g_file_get_contents(screenshot_file, &bytes, &size, NULL) &&
        g_file_set_contents(copy, bytes, (gssize)size, NULL)) {
        char* uri = g_filename_to_uri(copy, NULL, NULL);
        g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
        g_free(uri);
        code = 0;
    }
    say("Screenshot interactive=%s saved=%s", interactive ? "true" : "false",
        code == 0 ? copy : "none");
    respond(invocation, request, code, g_variant_builder_end(&results));
    g_free(bytes), g_free(copy), g_free(name), g_free(folder), g_free(request);
}

/* Sends the test's calls to the functions above, each of which replies by itself. */
static void on_control(GDBusConnection* connection, const gchar* sender, const gchar* path,
                       const gchar* interface, const gchar* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    const char* first = NULL;
    const char* second = NULL;
    /* These two take no arguments, so they are handled before the first argument is fetched, which
       would fail for them. */
    if (strcmp(method, "CloseSessions") == 0) {
        close_sessions(invocation);
        return;
    }
    if (strcmp(method, "Misshapen") == 0) {
        misshapen(invocation);
        return;
    }
    g_variant_get_child(parameters, 0, "&s", &first);
    if (strcmp(method, "Activate") == 0) {
        emit_shortcut(invocation, "Activated", first);
    } else if (strcmp(method, "Deactivate") == 0) {
        emit_shortcut(invocation, "Deactivated", first);
    } else if (strcmp(method, "Paste") == 0) {
        paste(invocation, first, TRUE);
    } else if (strcmp(method, "PasteUnread") == 0) {
        paste(invocation, first, FALSE);
    } else {
        /* Copy is the one method left, and the only one with a second argument. */
        g_variant_get_child(parameters, 1, "&s", &second);
        copy(invocation, first, second);
    }
}

/* Serves all the portal interfaces: AvailableDeviceTypes belongs to RemoteDesktop, and the other
   property they declare is the version, 2 for RemoteDesktop and 1 for the rest. */
static GVariant* on_property(GDBusConnection* connection, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* name, GError** error,
                             gpointer data) {
    (void)connection, (void)sender, (void)path, (void)error, (void)data;
    if (strcmp(name, "AvailableDeviceTypes") == 0)
        return g_variant_new_uint32(7);
    return g_variant_new_uint32(strcmp(interface, "org.freedesktop.portal.RemoteDesktop") == 0 ? 2
                                                                                                : 1);
}

/* Registers one interface at a path; several can share PORTAL_PATH because each has its own
   registration. The vtable may live on the stack, as GDBus copies it, and the node can be
   released, as GDBus keeps a reference to the interface. Each XML text must describe a single
   interface, since only the first is taken. */
static void export(const char* xml, const char* path, GDBusInterfaceMethodCallFunc on_call) {
    const GDBusInterfaceVTable vtable = {on_call, on_property, NULL, {0}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, NULL);
    g_dbus_connection_register_object(bus, path, node->interfaces[0], &vtable, NULL, NULL, NULL);
    g_dbus_node_info_unref(node);
}

/* Called when the connection is there but before the name is requested. Exporting here means that
   whoever sees the name on the bus finds the objects in place. */
static void on_bus(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)name, (void)data;
    bus = connection;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kSessionXml, NULL);
    session_info = g_dbus_interface_info_ref(node->interfaces[0]);
    g_dbus_node_info_unref(node);
    if (offer_remote_desktop)
        export(kRemoteDesktopXml, PORTAL_PATH, on_remote_desktop);
    if (offer_clipboard)
        export(kClipboardXml, PORTAL_PATH, on_clipboard);
    if (offer_shortcuts)
        export(kGlobalShortcutsXml, PORTAL_PATH, on_global_shortcuts);
    if (screenshot_file)
        export(kScreenshotXml, PORTAL_PATH, on_screenshot);
    export(kControlXml, "/test/control", on_control);
}

static void on_name(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)connection, (void)name, (void)data;
    /* The test can start its client after this line: the name is owned and on_bus has done its
       exports. */
    say("ready");
}

/* Also called when the name could not be acquired or the bus could not be reached, so a failed
   start ends the program instead of leaving it waiting. */
static void on_lost(GDBusConnection* connection, const gchar* name, gpointer loop) {
    (void)connection;
    fprintf(stderr, "lost the name %s\n", name);
    g_main_loop_quit(loop);
}

/* Replaces all three defaults: "--offer clipboard" leaves the clipboard on and turns the other two
   off. The names are searched for as substrings, so the separator does not matter and an unknown
   name is ignored. */
static void read_offer(const char* list) {
    offer_remote_desktop = strstr(list, "remote_desktop") != NULL;
    offer_clipboard = strstr(list, "clipboard") != NULL;
    offer_shortcuts = strstr(list, "global_shortcuts") != NULL;
}

int main(int argc, char** argv) {
    /* --offer and --screenshot take the next argument and skip over it; as the last argument,
       without a value, they are ignored. */
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--deny") == 0)
            deny = TRUE;
        else if (strcmp(argv[i], "--offer") == 0 && i + 1 < argc)
            read_offer(argv[++i]);
        else if (strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            screenshot_file = argv[++i];
    }
    /* The containers must exist before the loop runs, as the handlers use them without a check. */
    sessions = g_ptr_array_new();
    issued_tokens = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    bound = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    pasted = g_string_new(NULL);
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop",
                   G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_lost, loop, NULL);
    g_main_loop_run(loop);
    /* The loop is left only through on_lost, so reaching this line means failure. A normal run
       ends when the test stops the process. */
    return 1;
}
