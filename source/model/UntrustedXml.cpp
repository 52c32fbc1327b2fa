/*
 * Turns UTF-8 text into a JUCE XmlElement tree, or into a reason for refusing it. The text, file
 * and check entry points lead to the parse() that takes a `problem`: it cuts the text at the first
 * zero byte, tests size and encoding, then hands it to expat in one call. TreeBuilder receives
 * expat's events and keeps a stack of open elements. A handler that refuses records its reason and
 * stops expat, and parse() prefers that reason to expat's own message.
 */
#include "UntrustedXml.h"

#include "platform/RegularFile.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace UntrustedXml
{
namespace
{
/** Builds the framework's tree from expat's events. Children are collected per open element and
    prepended when it closes: appending to the framework's singly linked list one by one would
    walk it each time. Text follows the framework's own reader: white space alone is dropped,
    other text is kept whole, a CDATA section is a text element of its own. */
class TreeBuilder
{
public:
    // The handlers are plain C callbacks, so expat carries `this` as user data and of() recovers
    // it. The builder must therefore stay at one address for the whole XML_Parse call.
    TreeBuilder (XML_Parser p, Limits l) : parser (p), limits (l)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characters);
        XML_SetCdataSectionHandler (parser, startCdata, endCdata);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, documentType);
    }

    /** Why the document was given up by a handler; empty when expat itself refused it. */
    juce::String refusal;
    // Set when the outermost element closes. Later text may still get the document refused, so it
    // counts only when XML_Parse has succeeded.
    std::unique_ptr<juce::XmlElement> root;

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    XML_Parser parser;
    Limits limits;
    std::vector<OpenElement> open;
    // Characters since the last tag or CDATA boundary. expat may split one run over several calls,
    // at a line break or an entity for example, so it is gathered before being judged.
    std::string text;
    bool rootStarted = false;

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    // Keeps the first reason only, since handlers may run again before expat returns. XML_FALSE
    // makes the stop final: XML_Parse then reports an error, which leads parse() to read
    // `refusal`.
    void refuse (const juce::String& why)
    {
        if (refusal.isEmpty())
            refusal = why;
        XML_StopParser (parser, XML_FALSE);
    }

    void addChild (std::unique_ptr<juce::XmlElement> child)
    {
        if (! open.empty())
            open.back().children.push_back (std::move (child));
    }

    void flushText()
    {
        const bool hasContent = std::any_of (text.begin(), text.end(), [] (char c)
                                             { return ! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) c); });
        if (hasContent)
            addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size()))));
        text.clear();
    }

    /** expat may still deliver the rest of the current token after a refusal. */
    bool stopped() const { return refusal.isNotEmpty(); }

    static void startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = of (userData);
        if (b.stopped())
            return;
        b.flushText();

        // Counts the elements already open: with maxDepth 4 the fourth element finds 3 and is
        // taken, the fifth finds 4 and is refused.
        if ((int) b.open.size() >= b.limits.maxDepth)
            return b.refuse ("nested deeper than " + juce::String (b.limits.maxDepth) + " elements");

        const auto tag = juce::String::fromUTF8 (name);
        if (! juce::XmlElement::isValidXmlName (tag))
            return b.refuse ("unusable element name");

        auto element = std::make_unique<juce::XmlElement> (tag);
        // Names and values alternate, ending in null. With the limit at 256, the last attribute
        // allowed has i = 510; the next has i = 512, and 512 / 2 reaches the limit.
        for (int i = 0; attributes[i] != nullptr; i += 2)
        {
            if (i / 2 >= b.limits.maxAttributesPerElement)
                return b.refuse ("more than " + juce::String (b.limits.maxAttributesPerElement) + " attributes on one element");

            const auto attributeName = juce::String::fromUTF8 (attributes[i]);
            if (! juce::XmlElement::isValidXmlName (attributeName))
                return b.refuse ("unusable attribute name");

            // expat has refused repeated names already, so nothing is searched for twice.
            element->setAttribute (juce::Identifier (attributeName), juce::String::fromUTF8 (attributes[i + 1]));
        }

        b.rootStarted = true;
        b.open.push_back ({ std::move (element), {} });
    }

    static void endElement (void* userData, const XML_Char*)
    {
        auto& b = of (userData);
        if (b.stopped() || b.open.empty())
            return;
        b.flushText();

        auto closed = std::move (b.open.back());
        b.open.pop_back();

        // Prepending from the last child to the first restores document order: for a, b, c the
        // list grows as c, then b c, then a b c. release() passes ownership to the element.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());

        if (b.open.empty())
            b.root = std::move (closed.element);
        else
            b.addChild (std::move (closed.element));
    }

    static void characters (void* userData, const XML_Char* s, int length)
    {
        auto& b = of (userData);
        if (! b.stopped() && ! b.open.empty())
            b.text.append (s, (size_t) length);
    }

    static void startCdata (void* userData)
    {
        auto& b = of (userData);
        b.flushText();
    }

    // Stores the section even when it is blank or empty, unlike flushText(). startCdata() has
    // emptied the buffer, so `text` holds nothing but the section.
    static void endCdata (void* userData)
    {
        auto& b = of (userData);
        if (b.stopped())
            return;
        b.addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (juce::String::fromUTF8 (b.text.data(), (int) b.text.size()))));
        b.text.clear();
    }

    // `rootStarted` stays true after the root closes, so an instruction in the prolog is ignored
    // and a later one refused.
    static void processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        auto& b = of (userData);
        if (b.rootStarted)
            b.refuse ("processing instruction inside the document");
    }

    static void documentType (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // Nothing of ours declares a document type, and entities are where parsers go wrong.
        of (userData).refuse ("declarations are not accepted");
    }
};

struct ParserDeleter
{
    void operator() (XML_Parser p) const { XML_ParserFree (p); }
};

juce::String tooBig (size_t maxBytes) { return "larger than " + juce::String ((juce::int64) maxBytes) + " bytes"; }

} // namespace

// Each lead byte sets how many bytes follow, its own payload bits and the smallest code that
// length may carry. For C3 A9 the payload 3 becomes (3 << 6) | 0x29 = 0xE9, above the minimum
// 0x80, so it passes.
bool isValidUtf8 (const char* utf8, size_t numBytes)
{
    const auto* s = reinterpret_cast<const unsigned char*> (utf8);
    const auto* end = s + numBytes;

    while (s < end)
    {
        const auto c = *s;
        if (c < 0x80)
        {
            ++s;
            continue;
        }

        int extra;
        juce::uint32 code, minimum;
        if ((c & 0xe0) == 0xc0)
            extra = 1, code = c & 0x1fu, minimum = 0x80;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, code = c & 0x0fu, minimum = 0x800;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, code = c & 0x07u, minimum = 0x10000;
        else
            return false;

        // A sequence needs extra + 1 bytes: a C3 as the last byte leaves 1, not more than `extra`,
        // and is refused before s[1] is read.
        if (end - s <= extra)
            return false;

        for (int i = 1; i <= extra; ++i)
        {
            if ((s[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (s[i] & 0x3fu);
        }

        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        s += extra + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, Limits limits, juce::String& problem)
{
    problem.clear();

    if (utf8 == nullptr)
    {
        problem = "no text";
        return nullptr;
    }

    // Runs before the size test, so bytes behind the first zero do not count against the limit.
    if (const auto* zero = static_cast<const char*> (std::memchr (utf8, 0, numBytes)))
        numBytes = (size_t) (zero - utf8);

    if (numBytes > limits.maxBytes)
    {
        problem = tooBig (limits.maxBytes);
        return nullptr;
    }

    if (! isValidUtf8 (utf8, numBytes))
    {
        problem = "not valid UTF-8";
        return nullptr;
    }

    if (numBytes >= 3 && std::memcmp (utf8, "\xef\xbb\xbf", 3) == 0)
        utf8 += 3, numBytes -= 3;

    // The encoding named here overrides the document's own declaration: the bytes are UTF-8.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
    {
        problem = "out of memory";
        return nullptr;
    }

    TreeBuilder builder (parser.get(), limits);
    // The whole text goes in as the final piece, so an element left open is an error and not a
    // wait for more.
    if (XML_Parse (parser.get(), utf8, (int) numBytes, XML_TRUE) != XML_STATUS_OK)
    {
        problem = builder.refusal.isNotEmpty()
                      ? builder.refusal
                      : juce::String (XML_ErrorString (XML_GetErrorCode (parser.get()))) + " at line "
                            + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get()));
        return nullptr;
    }

    // A null result needs a reason, because check() reads an empty `problem` as success.
    if (builder.root == nullptr)
        problem = "no document element";

    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, Limits limits)
{
    juce::String ignored;
    return parse (utf8, numBytes, limits, ignored);
}

// Builds the whole tree and drops it, so the verdict is parse()'s own, at the same cost.
juce::String check (const char* utf8, size_t numBytes, Limits limits)
{
    juce::String problem;
    parse (utf8, numBytes, limits, problem);
    return problem;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Limits limits)
{
    const auto* utf8 = text.toRawUTF8();
    return parse (utf8, std::strlen (utf8), limits);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Limits limits, juce::String& problem)
{
    juce::MemoryBlock data;
    // A reading error is returned as it stands; only without one does parse() run and put its own
    // reason in `problem`.
    problem = readRegularFile (file, limits.maxBytes, data);
    return problem.isEmpty() ? parse (static_cast<const char*> (data.getData()), data.getSize(), limits, problem) : nullptr;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Limits limits)
{
    juce::String ignored;
    return parseFile (file, limits, ignored);
}

juce::String checkFile (const juce::File& file, Limits limits)
{
    juce::String problem;
    parseFile (file, limits, problem);
    return problem;
}
} // namespace UntrustedXml
