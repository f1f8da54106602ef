/*
 * Reads an XML template into a flat list of fields, each the path of an element without children
 * and its trimmed text. Expat calls the static handlers, which pass everything to one
 * FieldCollector through the user data pointer. The collector tracks the open elements and adds a
 * field when a leaf closes. ReadTemplateXml then judges the outcome in a fixed order: document
 * type, malformed text, wrong root. Fields are handed over only when all three tests pass.
 */
#include "rules/template_xml.h"

#include <expat.h>

#include <limits>
#include <memory>

namespace kalvane {

namespace {

constexpr char kTemplateRoot[] = "FT_EEPROM";

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string TrimmedXml(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsXmlSpace(text[begin])) ++begin;
    while (end > begin && IsXmlSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// What the handlers gather while Expat reads.
class FieldCollector {
public:
    explicit FieldCollector(XML_Parser parser) : parser_(parser) {}

    bool SawDocumentType() const { return documentType_; }
    bool RootIsTemplate() const { return rootIsTemplate_; }
    // Moves the list out, so it is to be called once, after parsing.
    std::vector<TemplateField> TakeFields() { return std::move(fields_); }

    void Start(const XML_Char* name) {
        if (depth_ == 0) rootIsTemplate_ = std::string(name) == kTemplateRoot;
        ++depth_;
        // The root is left out, so paths begin below it and `names_` holds one name fewer than
        // `depth_`.
        if (depth_ > 1) names_.emplace_back(name);
        // Text that stood before a child element is dropped here; only leaves keep theirs.
        text_.clear();
        leaf_ = true;
    }

    void End() {
        // For A holding B with the text " 1 ", closing B adds "A/B" with "1" and clears `leaf_`,
        // so closing A adds nothing. An empty element still gives a field, with empty text. The
        // root never gives one.
        if (depth_ > 1 && leaf_) {
            std::string path;
            for (const std::string& name : names_) path += (path.empty() ? "" : "/") + name;
            fields_.push_back({path, TrimmedXml(text_)});
        }
        if (depth_ > 1) names_.pop_back();
        --depth_;
        // The element that holds this one has a child: it is no leaf.
        leaf_ = false;
        text_.clear();
    }

    // Expat may deliver one run of text in several pieces, without a terminator, hence the append
    // and the explicit length.
    void Text(const XML_Char* text, int length) { text_.append(text, static_cast<std::size_t>(length)); }

    void StopForDocumentType() {
        documentType_ = true;
        // XML_FALSE makes the stop final. It comes as the declaration opens, before entities
        // declared inside it are read, so none of them is expanded.
        XML_StopParser(parser_, XML_FALSE);
    }

private:
    // Not owned: ReadTemplateXml holds the parser and keeps it alive longer than the collector.
    XML_Parser parser_;
    int depth_ = 0;
    std::vector<std::string> names_;
    std::string text_;
    bool leaf_ = false;
    bool documentType_ = false;
    bool rootIsTemplate_ = false;
    std::vector<TemplateField> fields_;
};

FieldCollector& CollectorOf(void* userData) {
    // Valid only because ReadTemplateXml registers a FieldCollector as the user data before
    // parsing starts.
    return *static_cast<FieldCollector*>(userData);
}

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** /*attributes*/) {
    CollectorOf(userData).Start(name);
}

void XMLCALL OnEnd(void* userData, const XML_Char* /*name*/) {
    CollectorOf(userData).End();
}

void XMLCALL OnText(void* userData, const XML_Char* text, int length) {
    CollectorOf(userData).Text(text, length);
}

void XMLCALL OnDocumentType(void* userData, const XML_Char* /*name*/, const XML_Char* /*systemId*/,
                            const XML_Char* /*publicId*/, int /*hasInternalSubset*/) {
    CollectorOf(userData).StopForDocumentType();
}

// Never reached while document types stop the reading; kept so that an
// external entity could never be fetched should that change.
int XMLCALL RefuseExternalEntity(XML_Parser /*parser*/, const XML_Char* /*context*/, const XML_Char* /*base*/,
                                 const XML_Char* /*systemId*/, const XML_Char* /*publicId*/) {
    return XML_STATUS_ERROR;
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

TemplateReading ReadTemplateXml(const std::string& bytes) {
    TemplateReading reading;
    // Checked before a parser is created; it also keeps the size within the int that XML_Parse
    // takes.
    if (bytes.size() > kTemplateMaxBytes) {
        reading.error = TemplateReading::Error::TooLarge;
        return reading;
    }
    // No encoding given: Expat takes it from the byte-order mark or the XML
    // declaration, UTF-8 otherwise.
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    FieldCollector collector(parser.get());
    XML_SetUserData(parser.get(), &collector);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDocumentType);
    XML_SetExternalEntityRefHandler(parser.get(), RefuseExternalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    static_assert(kTemplateMaxBytes <= static_cast<std::size_t>(std::numeric_limits<int>::max()));
    // XML_TRUE marks this as the last piece, so an element left open or an empty text is an error
    // and not a wait for more.
    const XML_Status status = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    // This must come before the status test: stopping the parser makes XML_Parse fail as well, and
    // a document type would otherwise be reported as malformed.
    if (collector.SawDocumentType()) {
        reading.error = TemplateReading::Error::DocumentType;
        return reading;
    }
    if (status != XML_STATUS_OK) {
        reading.error = TemplateReading::Error::Malformed;
        // Expat counts lines from 1 but columns from 0, hence the one added to the column alone.
        reading.detail = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                         std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                         std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1);
        return reading;
    }
    if (!collector.RootIsTemplate()) {
        reading.error = TemplateReading::Error::NotTemplate;
        return reading;
    }
    reading.fields = collector.TakeFields();
    return reading;
}

}  // namespace kalvane
