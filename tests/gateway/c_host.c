/* A C program linked against the library at load time, as Lumenta is. It
 * checks that the public header compiles as C and that the calls a host
 * makes without a gateway behave. */
#include "vantrel.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

#define EXPECT(cond)                                                  \
    do {                                                              \
        if (!(cond)) {                                                \
            printf("%s:%d: EXPECT(%s) failed\n", __FILE__, __LINE__, #cond); \
            ++failures;                                               \
        }                                                             \
    } while (0)

int main(void)
{
    QXTEL_HANDLE h;
    EXPECT(qxtelGetVersion() == 100);
    h = qxtelOpen("http://127.0.0.1:1/gw/", "user", "pass");
    EXPECT(h != NULL);
    EXPECT(strcmp(qxtelGetErrorText(h), "") == 0);
    EXPECT(qxtelSend(h, "", "text", 0) == QXTEL_ERR_ARGUMENT);
    EXPECT(qxtelSendEx(NULL, "1", "text", 0) == QXTEL_ERR_HANDLE);
    EXPECT(qxtelSend(h, "13800000001", "text", 0) == QXTEL_ERR_NETWORK);
    EXPECT(strcmp(qxtelGetErrorText(h), "-3: \xCD\xF8\xC2\xE7\xC1\xAC\xBD\xD3\xB4\xED\xCE\xF3") == 0);
    EXPECT(qxtelClose(h) == 0);
    printf("c host: %s\n", failures == 0 ? "passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
