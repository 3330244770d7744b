// smsgate.ini reading and writing: any text parses, and any value survives
// being written and read back.
#include "IniDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Each input is checked three ways: parsing any text must not crash, escaping then unescaping must
// give the text back, and a value that is written and parsed again must match exactly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    vantrel::CIniDocument parsed;
    parsed.Parse(text);
    (void)parsed.Get("SMSAgent", "ServerURL");
    (void)parsed.Serialize();

    if (vantrel::CIniDocument::UnescapeValue(vantrel::CIniDocument::EscapeValue(text)) != text)
        std::abort();

    vantrel::CIniDocument written;
    written.Add("SMSAgent", "ServerURL", text);
    written.Add("SMSAgent", "UserName", text);
    vantrel::CIniDocument reread;
    reread.Parse(written.Serialize());
    // Looking up the section and key in other letter cases must still find the value, so lookups
    // must ignore case.
    if (reread.Get("smsagent", "SERVERURL") != text || reread.Get("SMSAgent", "UserName") != text)
        std::abort();
    return 0;
}
