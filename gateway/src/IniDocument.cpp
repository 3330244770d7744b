/*
 * Keeps smsgate.ini as an ordered list of sections, each an ordered list of key/value pairs, so
 * Serialize writes sections and keys back in the order Parse read them or Add appended them. Load
 * and Parse replace the whole list. Get and Add stop at the first section whose name matches
 * without regard to case, so a later section of the same name is kept and written but never read
 * or extended. Values pass through EscapeValue when written and UnescapeValue when read, so values
 * holding line breaks survive a save and reload.
 */
#include "IniDocument.h"

#include "Text.h"

#include <cstdio>

namespace vantrel {

std::string CIniDocument::EscapeValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::string CIniDocument::UnescapeValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash not followed by a backslash, r or n is kept together with the next
        // character, so backslash-t stays two characters; a lone trailing backslash is kept too.
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == '\\') { out.push_back('\\'); ++i; continue; }
            if (next == 'r') { out.push_back('\r'); ++i; continue; }
            if (next == 'n') { out.push_back('\n'); ++i; continue; }
        }
        out.push_back(c);
    }
    return out;
}

void CIniDocument::Parse(std::string_view text)
{
    m_sections.clear();
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string line;
        line.reserve(eol - pos);
        for (size_t i = pos; i < eol; ++i) {
            // Every CR is dropped, not only one before LF, which is why EscapeValue writes a CR
            // inside a value as an escape.
            if (text[i] != '\r')
                line.push_back(text[i]);
        }
        pos = eol + 1;

        size_t start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        if (start == line.size())
            continue;
        const std::string_view body = std::string_view(line).substr(start);

        if (body.front() == '[') {
            const size_t close = body.find(']');
            if (close == std::string_view::npos)
                continue;
            size_t nameStart = 0;
            // All leading '[' are skipped, so "[[main]" names the section main; text after the
            // first ']' is ignored.
            while (nameStart < close && body[nameStart] == '[')
                ++nameStart;
            // A repeated section name still adds a new entry, but Get and Add only ever reach the
            // first one.
            m_sections.push_back(Section{std::string(body.substr(nameStart, close - nameStart)), {}});
            current = &m_sections.back();
            continue;
        }
        if (current == nullptr)
            continue;
        const size_t eq = body.find('=');
        // Only leading blanks were removed, so a name written as "key =" keeps its trailing blank
        // and will not match Get("key"). A line without '=' becomes a key with an empty value.
        if (eq == std::string_view::npos)
            current->keys.emplace_back(std::string(body), std::string());
        else
            current->keys.emplace_back(std::string(body.substr(0, eq)), UnescapeValue(body.substr(eq + 1)));
    }
}

bool CIniDocument::Load(const std::string& path)
{
    // Cleared first so that a failed open or read leaves an empty document, for which Get returns
    // empty for everything.
    m_sections.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::string content;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    if (!ok)
        return false;
    Parse(content);
    return true;
}

std::string CIniDocument::Get(std::string_view section, std::string_view key) const
{
    for (const Section& s : m_sections) {
        if (!EqualsNoCase(s.name, section))
            continue;
        for (const auto& [name, value] : s.keys) {
            if (EqualsNoCase(name, key))
                return value;
        }
        // Stops at the first section of that name even when the key is not there.
        return std::string();
    }
    return std::string();
}

void CIniDocument::Add(std::string_view section, std::string_view key, std::string_view value)
{
    for (Section& s : m_sections) {
        if (EqualsNoCase(s.name, section)) {
            s.keys.emplace_back(std::string(key), std::string(value));
            return;
        }
    }
    m_sections.push_back(Section{std::string(section), {{std::string(key), std::string(value)}}});
}

std::string CIniDocument::Serialize() const
{
    std::string out;
    for (const Section& s : m_sections) {
        // Each section starts with CR LF, so the written text begins with an empty line, which
        // Parse skips.
        out += "\r\n[";
        out += s.name;
        out += "]\r\n";
        for (const auto& [name, value] : s.keys) {
            out += name;
            out += '=';
            out += EscapeValue(value);
            out += "\r\n";
        }
    }
    return out;
}

bool CIniDocument::Save(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const std::string content = Serialize();
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // The result of fclose is checked because buffered bytes are only written out at close, and
    // that can fail.
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

}  // namespace vantrel
