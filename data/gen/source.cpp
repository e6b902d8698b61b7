/*
 * Turns a source text into a Document and its values into checked numbers, names and flags,
 * collecting each problem as a "file:line: reason" string instead of stopping. parseDocument walks
 * the text line by line, strips comments and blanks, and files each line as a section header, a
 * key = value Entry of the current section, or a RawLine. splitWords, parseInteger and parseNumber
 * are the shared value parsers. Each ValueReader method applies one of them to an Entry, checks
 * its count or range, and reports a failure at that entry's line.
 */
#include "data/gen/source.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace datagen {

namespace {

// Narrows from both ends. An all-blank text leaves a equal to b and yields an empty string. The
// unsigned char cast keeps bytes above 127 in the range std::isspace accepts.
std::string trim(const std::string &text)
{
    size_t a = 0, b = text.size();
    while (a < b && std::isspace((unsigned char)text[a]))
        ++a;
    while (b > a && std::isspace((unsigned char)text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

// The line without its comment: a '#' at the start or after a blank, outside quotes.
std::string withoutComment(const std::string &line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // Each '"' flips the state and nothing escapes it. In 'title = "a # b" # note' the first
        // '#' is kept and the line ends before the second; 'a#b' keeps its '#' too.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted && (i == 0 || std::isspace((unsigned char)line[i - 1])))
            return line.substr(0, i);
    }
    return line;
}

} // namespace

void Diagnostics::error(const Origin &at, const std::string &reason)
{
    errors.push_back(at.file + ":" + std::to_string(at.line) + ": " + reason);
}

// Returns the first match, so a key repeated in a section is found only by its first entry here.
const Entry *Section::find(const std::string &key) const
{
    for (const Entry &e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

bool parseDocument(const std::string &file, const std::string &text, Document &out, Diagnostics &diag)
{
    // out is reset but diag is not. errorsBefore lets the result count only errors added by this
    // call, so messages from earlier documents do not fail this one.
    out.file = file;
    out.sections.clear();
    size_t errorsBefore = diag.errors.size();
    int lineNumber = 0;
    size_t at = 0;
    // With <= the text after the last newline is still read. A trailing '\n' adds one more empty
    // line, which is skipped.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // The comment is removed before trimming, so a line holding only '  # note' becomes empty
        // and is skipped.
        std::string line = trim(withoutComment(text.substr(at, end - at)));
        at = end + 1;
        ++lineNumber;
        if (line.empty())
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                diag.error(out.at(lineNumber), "section header without ']'");
                continue;
            }
            // Brackets are cut and the rest split like a value, so '[series lvl, 0, 9]' gives the
            // name series and the args lvl, 0 and 9.
            std::vector<std::string> words = splitWords(line.substr(1, line.size() - 2));
            if (words.empty()) {
                diag.error(out.at(lineNumber), "empty section header");
                continue;
            }
            Section s;
            s.name = words[0];
            s.args.assign(words.begin() + 1, words.end());
            s.line = lineNumber;
            out.sections.push_back(s);
            continue;
        }
        if (out.sections.empty()) {
            diag.error(out.at(lineNumber), "text before the first section");
            continue;
        }
        Section &s = out.sections.back();
        size_t eq = line.find('=');
        // A raw line may hold '=' only when it does not start with a key.
        bool isEntry = eq != std::string::npos && eq > 0;
        if (isEntry) {
            // Keys hold only letters, digits, '_' and '.'. So 'size = 128' becomes an entry, while
            // 'C4 D4 = x' stays a raw line with its '=' intact.
            std::string key = trim(line.substr(0, eq));
            for (char ch : key)
                if (!(std::isalnum((unsigned char)ch) || ch == '_' || ch == '.'))
                    isEntry = false;
            if (isEntry) {
                s.entries.push_back(Entry{key, trim(line.substr(eq + 1)), lineNumber});
                continue;
            }
        }
        s.lines.push_back(RawLine{line, lineNumber});
    }
    return diag.errors.size() == errorsBefore;
}

// Runs of blanks and commas separate words without making empty ones, so '1,, 2 "a b"' gives 1, 2
// and a b. Only a quoted "" gives an empty word.
std::vector<std::string> splitWords(const std::string &text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (std::isspace((unsigned char)text[i]) || text[i] == ','))
            ++i;
        if (i >= text.size())
            break;
        std::string word;
        if (text[i] == '"') {
            size_t close = text.find('"', i + 1);
            if (close == std::string::npos)
                close = text.size();
            word = text.substr(i + 1, close - i - 1);
            // An unclosed quote takes the rest of the text. A closed quote needs no separator
            // after it, so '"a"b' gives a and b.
            i = close + 1;
        } else {
            while (i < text.size() && !std::isspace((unsigned char)text[i]) && text[i] != ',')
                word += text[i++];
        }
        words.push_back(word);
    }
    return words;
}

bool parseInteger(const std::string &text, int64_t &out)
{
    // Decimal, or hexadecimal after "0x": a leading zero is no octal mark.
    size_t digits = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool hex = text.size() > digits + 2 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X');
    // Rejects empty text, a lone sign and a blank after the sign, which strtoll would skip. A
    // leading blank with no sign is caught here too.
    if (text.size() <= digits || std::isspace((unsigned char)text[digits]))
        return false;
    const char *s = text.c_str();
    char *end = nullptr;
    errno = 0;
    // In base 16 strtoll takes the sign and the 0x itself, so "-0x10" gives -16, while "010" gives
    // 10. errno catches overflow, and *end rejects a rest such as "12px".
    long long v = std::strtoll(s, &end, hex ? 16 : 10);
    if (errno != 0 || end == s || *end != '\0')
        return false;
    out = v;
    return true;
}

bool parseNumber(const std::string &text, double &out)
{
    int64_t whole;
    if (parseInteger(text, whole)) {
        out = (double)whole;
        return true;
    }
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // isfinite rejects the "inf" and "nan" that strtod parses. ERANGE rejects magnitudes a double
    // cannot hold.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool looksFractional(const std::string &text)
{
    // The prefix is checked first because 'E' is a hex digit. "0x1E" is whole, while "1e3" and
    // "2.5" are fractional.
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return false;
    return text.find_first_of(".eE") != std::string::npos;
}

bool isPlainName(const std::string &name)
{
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || std::isspace((unsigned char)c) || (unsigned char)c < 32)
            return false;
    return true;
}

bool ValueReader::integer(const Entry &e, int64_t low, int64_t high, int64_t &out)
{
    int64_t v;
    if (!parseInteger(e.value, v)) {
        fail(e.line, "'" + e.key + "' needs a whole number, not '" + e.value + "'");
        return false;
    }
    if (v < low || v > high) {
        fail(e.line, "'" + e.key + "' = " + e.value + " is outside " + std::to_string(low) + ".." +
                         std::to_string(high));
        return false;
    }
    out = v;
    return true;
}

bool ValueReader::number(const Entry &e, double &out)
{
    if (!parseNumber(e.value, out)) {
        fail(e.line, "'" + e.key + "' needs a number, not '" + e.value + "'");
        return false;
    }
    return true;
}

bool ValueReader::numbers(const Entry &e, size_t count, std::vector<double> &out, size_t atLeast)
{
    std::vector<std::string> words = splitWords(e.value);
    // An atLeast of 0 means exactly count. With count 4 and atLeast 3, three or four words pass,
    // and a wrong count reports "needs 3 to 4 numbers".
    size_t least = atLeast > 0 ? atLeast : count;
    if (words.size() < least || words.size() > count) {
        fail(e.line, "'" + e.key + "' needs " +
                         (least == count ? std::to_string(count) : std::to_string(least) + " to " + std::to_string(count)) +
                         " numbers");
        return false;
    }
    // out is cleared only after the count passes. A bad word then leaves it holding the numbers
    // parsed before it.
    out.clear();
    for (const std::string &w : words) {
        double v;
        if (!parseNumber(w, v)) {
            fail(e.line, "'" + e.key + "': '" + w + "' is not a number");
            return false;
        }
        out.push_back(v);
    }
    return true;
}

bool ValueReader::integers(const Entry &e, size_t count, int64_t low, int64_t high, std::vector<int64_t> &out)
{
    std::vector<std::string> words = splitWords(e.value);
    if (words.size() != count) {
        fail(e.line, "'" + e.key + "' needs " + std::to_string(count) + " whole numbers");
        return false;
    }
    out.clear();
    for (const std::string &w : words) {
        int64_t v;
        if (!parseInteger(w, v) || v < low || v > high) {
            fail(e.line, "'" + e.key + "': '" + w + "' is not a whole number in " + std::to_string(low) + ".." +
                             std::to_string(high));
            return false;
        }
        out.push_back(v);
    }
    return true;
}

bool ValueReader::boolean(const Entry &e, bool &out)
{
    if (e.value == "1" || e.value == "yes" || e.value == "on" || e.value == "true") {
        out = true;
        return true;
    }
    if (e.value == "0" || e.value == "no" || e.value == "off" || e.value == "false") {
        out = false;
        return true;
    }
    fail(e.line, "'" + e.key + "' needs yes or no, not '" + e.value + "'");
    return false;
}

bool ValueReader::name(const Entry &e, size_t maxLength, std::string &out)
{
    std::vector<std::string> words = splitWords(e.value);
    // A single word loses its quotes, so '"hall"' gives hall. Several words are checked as the
    // whole value, and their blanks or commas fail isPlainName.
    std::string v = words.size() == 1 ? words[0] : e.value;
    if (!isPlainName(v)) {
        fail(e.line, "'" + e.key + "' needs a plain name, not '" + e.value + "'");
        return false;
    }
    if (v.size() > maxLength) {
        fail(e.line, "name '" + v + "' is longer than " + std::to_string(maxLength) + " characters");
        return false;
    }
    out = v;
    return true;
}

} // namespace datagen
