// clang-format off
/* The stub engine: the embedding interface of ue/embedding.h without Qt and without an application library, for
 * testing hosts and plugins (also under Wine). It plays the application side itself, from a script.
 *
 * The project folder must exist (relative paths are resolved against the program's folder). On Windows the view
 * is a plain child window and queued work runs as messages of the thread that created the controller, so the
 * host's own message loop drives it; elsewhere call ue_stub_engine_run_pending.
 *
 * Environment:
 *   UE_STUB_SCRIPT  a script file, started on the first pass of the message loop
 *   UE_STUB_LOG     a file that receives the log (default: standard error), one line per entry
 *   UE_STUB_FAIL    if set and not "0", view controllers start without engine and view
 *
 * Script: one command a line; blank lines and lines starting with '#' are skipped. Each command that sends waits
 * for its reply (logged) before the next command runs; events arrive in between and are logged as they come.
 *   call <channel> <method> [<value>]  a method call with the standard method codec
 *   listen <channel> [<value>]          starts an event stream ("listen"); its events are logged
 *   cancel <channel> [<value>]          ends it ("cancel")
 *   send <channel> <value>              a standard-codec message
 *   raw <channel> <hex bytes>           bytes as they are, e.g. "raw x 0703616263"
 *   arguments                           logs the project's entry-point arguments
 *   print <text>                        writes the text and a line break on the standard output
 *   frame                               waits until a frame of the view has been drawn
 *   close                               sends WM_CLOSE to the view's top-level window (Windows)
 *   quit [<code>]                       ends the message loop (PostQuitMessage) with the code (default 0)
 * Values: null true false, 7 (int32 when it fits, else int64), 7L (int64), 1.5 / 2e3 (float64),
 * "text" (escapes \" \\ \n \t \xHH), [a, b] (list), {k: v, ...} (map), u8[..] i32[..] i64[..] f64[..] (typed lists).
 *
 * Log lines (values written in the same notation):
 *   reply <channel> success <value> | error <code> <message|null> <details> | notImplemented | bytes <hex>
 *   event <channel> success <value> | error ... | endOfStream
 *   message <channel> <value> | bytes <hex>   a message to the application side on a channel not listened to
 *   arguments [<text>, ...]                  the project's entry-point arguments (command "arguments")
 *   frame | fonts reloaded | script error <line>: <what> | done
 */
// clang-format on
#ifndef UE_STUB_ENGINE_H
#define UE_STUB_ENGINE_H

#include "ue/embedding.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The application side's messenger, for tests that act as the application themselves. */
UE_EXPORT UeMessengerRef ue_stub_engine_get_app_messenger(UeEngineRef engine);
/* Runs the work queued so far (deliveries, replies, script steps). Returns the number of tasks run. */
UE_EXPORT int ue_stub_engine_run_pending(UeEngineRef engine);

#ifdef __cplusplus
}
#endif

#endif /* UE_STUB_ENGINE_H */
