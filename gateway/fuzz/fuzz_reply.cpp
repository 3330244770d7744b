// Gateway reply interpretation: the leading integer, the account fields,
// URL decoding and encoding, the number-list normalisation.
#include "Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);

    (void)vantrel::LeadingInt(reply);
    if (const auto left = vantrel::ReplyField(reply, "Left"))
        (void)vantrel::LeadingInt(*left);

    // Decoding never grows a value; encoding keeps letters and digits and
    // makes three bytes of every other byte.
    if (vantrel::UrlDecode(reply).size() > reply.size())
        std::abort();
    const std::string encoded = vantrel::UrlEncode(reply);
    if (size <= vantrel::kMaxEncodedInput && vantrel::UrlDecode(encoded) != reply)
        std::abort();

    const std::string numbers = vantrel::NormalizeMobileList(reply);
    if (numbers.find_first_of(" \r\n") != std::string::npos)
        std::abort();
    return 0;
}
