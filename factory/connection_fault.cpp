/*
 * Puts into words why libpq cannot parse a connection string. ConnectionFault picks the URI or the
 * keyword=value walk by the prefix; each walk moves an index through the text and stops at the
 * first fault, with an empty string meaning that none was found. Since ConnectionFault then still
 * answers with a general text, its result means something only for a string libpq has rejected.
 * The messages give a position and quote nothing from the text, which may hold a password.
 */
#include "factory/connection_fault.h"

#include <algorithm>

namespace kalvane::factory {

namespace {

// libpq's white space (isspace in the C locale).
bool IsSpace(char c) {
    // Spelled out so that the answer does not depend on the process's locale, as isspace would.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string At(const char* fault, std::size_t index) {
    // Indexes count from 0, but the reported positions count from 1.
    return std::string(fault) + " at position " + std::to_string(index + 1);
}

bool Known(const std::vector<std::string>& keywords, const std::string& keyword) {
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

// A percent-encoded part of a URI, [begin, end): a "%" that is not followed
// by two hexadecimal digits, or one that encodes the zero byte.
std::string PercentFault(const std::string& uri, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if (uri[i] != '%') continue;
        // Both digits must lie before `end`, not merely before the end of the URI: in the part
        // "ab%4" the sign at index 2 is reported as position 3, whatever follows the part.
        if (i + 2 >= end || !IsHexDigit(uri[i + 1]) || !IsHexDigit(uri[i + 2]))
            return At("a \"%\" that is not followed by two hexadecimal digits", i);
        if (uri[i + 1] == '0' && uri[i + 2] == '0') return At("a \"%00\", which no option may hold", i);
        i += 2;
    }
    return "";
}

// The query parameters of a URI, from `begin` to its end.
std::string QueryFault(const std::string& uri, std::size_t begin, const std::vector<std::string>& keywords) {
    for (std::size_t start = begin; start < uri.size();) {
        const std::size_t end = std::min(uri.find('&', start), uri.size());
        const std::size_t equals = uri.find('=', start);
        if (equals == std::string::npos || equals >= end) return At("a query parameter without \"=\"", start);
        // When there is no second "=", find returns npos, the largest value, which is never below
        // `end`.
        if (uri.find('=', equals + 1) < end) return At("a query parameter with a second \"=\"", start);
        if (std::string fault = PercentFault(uri, start, end); !fault.empty()) return fault;
        const std::string keyword = uri.substr(start, equals - start);
        // libpq takes "ssl=true" for sslmode=require.
        const bool ssl = keyword == "ssl" && uri.compare(equals + 1, end - equals - 1, "true") == 0;
        if (!Known(keywords, keyword) && !ssl) return At("an unknown query parameter", start);
        // A trailing "&" simply ends the loop, while "&&" leaves an empty parameter that is
        // reported for lacking "=".
        start = end + 1;
    }
    return "";
}

std::string UriFault(const std::string& uri, std::size_t start, const std::vector<std::string>& keywords) {
    std::size_t p = start;
    while (p < uri.size() && uri[p] != '@' && uri[p] != '/') ++p;
    // Only an "@" before the first "/" shows that the text so far was user information; otherwise
    // the walk returns to the start and reads the same text as a host.
    if (p < uri.size() && uri[p] == '@') {
        if (std::string fault = PercentFault(uri, start, p); !fault.empty()) return fault;
        ++p;
    } else {
        p = start;
    }
    do {
        if (p < uri.size() && uri[p] == ',') ++p;
        const std::size_t host = p;
        if (p < uri.size() && uri[p] == '[') {
            const std::size_t close = uri.find(']', p);
            if (close == std::string::npos) return At("an IPv6 host address whose \"[\" is never closed", p);
            if (close == p + 1) return At("an empty IPv6 host address", p);
            p = close + 1;
            if (p < uri.size() && uri[p] != ':' && uri[p] != '/' && uri[p] != '?' && uri[p] != ',')
                return At("an unexpected character after an IPv6 host address", p);
        } else {
            while (p < uri.size() && uri[p] != ':' && uri[p] != '/' && uri[p] != '?' && uri[p] != ',') ++p;
        }
        if (p < uri.size() && uri[p] == ':') {
            ++p;
            while (p < uri.size() && uri[p] != '/' && uri[p] != '?' && uri[p] != ',') ++p;
        }
        if (std::string fault = PercentFault(uri, host, p); !fault.empty()) return fault;
    } while (p < uri.size() && uri[p] == ',');
    // The host loop stops only at "/", "?" or the end, so here this character is the "/" before
    // the database name.
    if (p < uri.size() && uri[p] != '?') {
        const std::size_t name = ++p;
        while (p < uri.size() && uri[p] != '?') ++p;
        if (std::string fault = PercentFault(uri, name, p); !fault.empty()) return fault;
    }
    if (p < uri.size() && uri[p] == '?') return QueryFault(uri, p + 1, keywords);
    return "";
}

std::string KeywordValueFault(const std::string& text, const std::vector<std::string>& keywords) {
    std::size_t p = 0;
    while (true) {
        while (p < text.size() && IsSpace(text[p])) ++p;
        // An empty or blank text also ends here without a fault, and ConnectionFault then gives
        // its general answer.
        if (p == text.size()) return "";
        const std::size_t name = p;
        while (p < text.size() && text[p] != '=' && !IsSpace(text[p])) ++p;
        // The name's end is saved because white space may stand between it and the "=", as in
        // "host = x".
        const std::size_t nameEnd = p;
        while (p < text.size() && IsSpace(text[p])) ++p;
        if (p == text.size() || text[p] != '=') return At("an option without \"=\"", name);
        ++p;
        while (p < text.size() && IsSpace(text[p])) ++p;
        if (p < text.size() && text[p] == '\'') {
            // In the loop below a backslash skips the character after it, so an escaped quote does
            // not close the value. A backslash at the very end carries p past the text, which is
            // why the next test uses >=.
            const std::size_t quote = p++;
            while (p < text.size() && text[p] != '\'') p += text[p] == '\\' ? 2 : 1;
            if (p >= text.size()) return At("a quoted value whose quote is never closed", quote);
            ++p;
        } else {
            while (p < text.size() && !IsSpace(text[p])) p += text[p] == '\\' ? 2 : 1;
        }
        // The name is looked up after its value has been walked, so an unknown option with an
        // unclosed quote is reported for the quote.
        if (!Known(keywords, text.substr(name, nameEnd - name))) return At("an unknown option", name);
    }
}

}  // namespace

std::string ConnectionFault(const std::string& connection, const std::vector<std::string>& keywords) {
    std::string fault;
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        const std::string prefix = scheme;
        // The prefix match is case-sensitive; any other spelling of the scheme is read as
        // keyword=value text.
        if (connection.compare(0, prefix.size(), prefix) == 0) {
            fault = UriFault(connection, prefix.size(), keywords);
            return fault.empty() ? "a URI that libpq cannot read" : fault;
        }
    }
    fault = KeywordValueFault(connection, keywords);
    return fault.empty() ? "a text that libpq cannot read" : fault;
}

}  // namespace kalvane::factory
