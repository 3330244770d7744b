// The library's own reader and writer of smsgate.ini.
//
// Written form: for each section "\r\n[name]\r\n", then "key=value\r\n" for
// each key. In values a backslash is written as two backslashes, CR as "\r"
// and LF as "\n" (backslash + letter).
//
// Reading: lines lose their CR and LF characters and leading blanks; empty
// lines are skipped. "[name]..." opens a section (leading "[" characters are
// skipped, the name ends at the first "]"; a line without "]" is ignored).
// Other lines are keys: the name is the text before the first "=" (kept as
// is), the value the rest with the escapes undone. Lines before the first
// section are ignored. Names compare without regard to case and the first
// occurrence of a section or key wins.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

class CIniDocument {
public:
    // Replaces the content with the parsed text.
    void Parse(std::string_view text);

    // Reads the file; a missing or unreadable file gives an empty document
    // and false.
    bool Load(const std::string& path);

    // Value of key in section; empty when either is missing.
    std::string Get(std::string_view section, std::string_view key) const;

    // Appends the key to the section (created at the end when missing).
    void Add(std::string_view section, std::string_view key, std::string_view value);

    // The document in its written form.
    std::string Serialize() const;

    // Replaces the whole file; false when it cannot be created or written.
    bool Save(const std::string& path) const;

    static std::string EscapeValue(std::string_view value);
    static std::string UnescapeValue(std::string_view value);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<Section> m_sections;
};

}  // namespace vantrel
