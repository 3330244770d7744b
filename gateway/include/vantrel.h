/*
 * Vantrel - SMS gateway library.
 *
 * Plain C interface for host programs. A host opens a session with the
 * gateway's base URL (the gateway folder, ending with "/"), a user name and a
 * password, sends messages or queries the account through it, reads the text
 * of the last failure and closes it.
 *
 * All texts are 8-bit strings in the host's code page (GBK in Lumenta); the
 * library passes them through byte for byte. A null text counts as empty.
 * The library's own error texts are GBK as well.
 *
 * Every call that talks to the gateway makes exactly one HTTP request and
 * blocks until it completes or times out.
 */
#ifndef VANTREL_H
#define VANTREL_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  define QXTEL_CALL __stdcall
#  if defined(VANTREL_BUILDING)
#    define QXTEL_API __declspec(dllexport)
#  else
#    define QXTEL_API __declspec(dllimport)
#  endif
#else
#  define QXTEL_CALL
#  if defined(VANTREL_BUILDING)
#    define QXTEL_API __attribute__((visibility("default")))
#  else
#    define QXTEL_API
#  endif
#endif

/* Opaque session handle returned by qxtelOpen. */
typedef void *QXTEL_HANDLE;

/* Library version: always 100. */
QXTEL_API int QXTEL_CALL qxtelGetVersion(void);

/* Records the three texts in a new session; does not contact the gateway.
 * Returns null only when memory runs out. */
QXTEL_API QXTEL_HANDLE QXTEL_CALL qxtelOpen(const char *serverUrl,
                                           const char *userName,
                                           const char *password);

/* Frees the session; a null handle is accepted. Always 0. */
QXTEL_API int QXTEL_CALL qxtelClose(QXTEL_HANDLE handle);

/* Text of the most recent failure on the session ("" until the first one).
 * Valid until the next call on the session or its close. */
QXTEL_API const char *QXTEL_CALL qxtelGetErrorText(QXTEL_HANDLE handle);

/* Result codes of the session calls:
 *   -1  null handle
 *   -2  empty mobile-number list, or empty text (qxtelSend/qxtelSendEx)
 *   -3  the request did not reach the gateway (bad URL, name lookup,
 *       connection, or the request could not be written whole): nothing
 *       was sent, trying again is safe
 *   -1000  the whole request was written but no complete reply came back
 *       (closed, reset, cut short, silent past the time-out): the gateway
 *       may have sent the message; sending it again may deliver it twice
 *   -1001  the reply is not the gateway's answer: an HTTP status other than
 *       2xx (an error page) or, for the send and set operations, a body
 *       that does not start with a number; the error text gives the reason
 *   otherwise the gateway's value; negative values are gateway error codes
 *   and the whole reply becomes the error text.
 * The account query reports every failure to get an answer as -3. */
#define QXTEL_ERR_HANDLE   (-1)
#define QXTEL_ERR_ARGUMENT (-2)
#define QXTEL_ERR_NETWORK  (-3)
#define QXTEL_ERR_UNKNOWN  (-1000)
#define QXTEL_ERR_REPLY    (-1001)

/* Sends text to the mobile numbers (separated by ";"). reserved is ignored. */
QXTEL_API int QXTEL_CALL qxtelSend(QXTEL_HANDLE handle, const char *mobiles,
                                   const char *text, int reserved);

/* As qxtelSend, as a flash SMS (POST request). */
QXTEL_API int QXTEL_CALL qxtelSendEx(QXTEL_HANDLE handle, const char *mobiles,
                                     const char *text, int reserved);

/* Remaining messages of the account (field "Left" of the reply), -1 when the
 * reply has no such field, -3 when the request failed. */
QXTEL_API int QXTEL_CALL qxtelQueryAccount(QXTEL_HANDLE handle);

/* Sets the relay mobile number of the account. */
QXTEL_API int QXTEL_CALL qxtelSetRelay(QXTEL_HANDLE handle,
                                       const char *relayMobile);

/* Sets the account's own-server address. */
QXTEL_API int QXTEL_CALL qxtelSetMyServer(QXTEL_HANDLE handle,
                                          const char *serverAddress);

/* Writes smsgate.ini beside the host program (section SMSAgent, keys
 * ServerURL, UserName, UserPass). 1 when written, 0 when it could not be. */
QXTEL_API int QXTEL_CALL qxtelQuickSetup(const char *serverUrl,
                                         const char *userName,
                                         const char *password);

/* Reads smsgate.ini, opens a session, sends text to the numbers (separated by
 * ";", full-width semicolons, blanks or line breaks) and closes the session.
 * Returns the send result. */
QXTEL_API int QXTEL_CALL qxtelQuickSend(const char *mobiles, const char *text);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_H */
