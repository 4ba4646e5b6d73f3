#include "StateBlock.h"
#include "Parameters.h"
#include "ValueText.h"

#include <cmath>
#include <cstring>
#include <set>

namespace lumbrel
{
namespace
{
constexpr uint32_t stateMagic = 0x21324356; // "VC2!", as copyXmlToBinary writes it

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto n = std::strlen (prefix);
    return static_cast<size_t> (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

// Position just past the first `terminator` at or after p, or nullptr.
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto n = std::strlen (terminator);
    for (; static_cast<size_t> (end - p) >= n; ++p)
        if (std::memcmp (p, terminator, n) == 0)
            return p + n;
    return nullptr;
}

bool isNameChar (char c)
{
    const auto u = static_cast<unsigned char> (c);
    return u < 0x80 && (std::isalnum (u) || c == '_' || c == '-' || c == ':' || c == '.');
}

bool isParameterId (const juce::String& id)
{
    return findParameter (id.toRawUTF8()) != nullptr;
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position just past an entity our writer can produce (&amp; &lt; &gt; &quot; &apos;,
// decimal or hex character references), or nullptr. JUCE resolves any other name against
// a DTD or searches far ahead for its semicolon, which is where its reading and ours
// could part.
const char* skipEntity (const char* p, const char* end)
{
    for (auto* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (p, end, named))
            return p + std::strlen (named);

    if (! startsWith (p, end, "&#"))
        return nullptr;

    p += 2;
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    int digits = 0;
    for (; p < end && digits <= 7; ++p, ++digits)
        if (! (hex ? std::isxdigit (static_cast<unsigned char> (*p)) : std::isdigit (static_cast<unsigned char> (*p))))
            break;

    return digits > 0 && digits <= 7 && p < end && *p == ';' ? p + 1 : nullptr;
}

// Position just past a quoted attribute value starting at p, or nullptr.
const char* skipQuoted (const char* p, const char* end)
{
    const char quote = *p++;
    while (p < end && *p != quote)
    {
        if (*p == '&')
        {
            if ((p = skipEntity (p, end)) == nullptr)
                return nullptr;
        }
        else
        {
            ++p;
        }
    }
    return p < end ? p + 1 : nullptr;
}

const char* skipSpace (const char* p, const char* end)
{
    while (p < end && isSpace (*p))
        ++p;
    return p;
}

const char* skipName (const char* p, const char* end)
{
    while (p < end && isNameChar (*p))
        ++p;
    return p;
}

// Position just past an opening tag written as XML has it: a name, then name="value"
// attributes, then > or />; or nullptr for anything else. JUCE's parser stops reading a
// tag at the first thing it does not expect and goes on reading what follows as text,
// where it could find elements that this walk took for an attribute value.
const char* skipOpeningTag (const char* p, const char* end, bool& selfClosing)
{
    auto* name = skipSpace (p + 1, end);
    if ((p = skipName (name, end)) == name)
        return nullptr;

    for (;;)
    {
        p = skipSpace (p, end);
        if (p >= end)
            return nullptr;
        if (*p == '>')
            return selfClosing = false, p + 1;
        if (*p == '/')
            return (selfClosing = true, p + 1 < end && p[1] == '>') ? p + 2 : nullptr;

        auto* attribute = p;
        if ((p = skipName (attribute, end)) == attribute)
            return nullptr;
        p = skipSpace (p, end);
        if (p >= end || *p != '=')
            return nullptr;
        p = skipSpace (p + 1, end);
        if (p >= end || (*p != '"' && *p != '\''))
            return nullptr;
        if ((p = skipQuoted (p, end)) == nullptr)
            return nullptr;
    }
}

/** Walks the text as JUCE's parser will and checks that the first element closes
    within the nesting limit, using only the XML a state is written in. Everything the
    parser would read differently from this walk is refused. */
bool isShallowPlainXml (const char* p, const char* end)
{
    int depth = 0;
    bool selfClosing = false;

    while (p < end)
    {
        if (*p == '&')
        {
            if ((p = skipEntity (p, end)) == nullptr)
                return false;
            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
            p = skipPast (p + 4, end, "-->");
        else if (startsWith (p, end, "<?"))
        {
            // Inside an element JUCE's parser rolls back to before the instruction and
            // finds it again, forever; only the declaration before the root is ours.
            if (depth > 0)
                return false;
            p = skipPast (p + 2, end, "?>");
        }
        else if (startsWith (p, end, "<![CDATA["))
            p = skipPast (p + 9, end, "]]>");
        else if (startsWith (p, end, "<!"))
            return false; // a DTD: its entities could expand into elements
        else if (startsWith (p, end, "</"))
        {
            if ((p = skipPast (p + 2, end, ">")) == nullptr || --depth < 0)
                return false;
            if (depth == 0)
                return true; // the parser stops after the first element
        }
        else
        {
            if ((p = skipOpeningTag (p, end, selfClosing)) == nullptr)
                return false;
            if (! selfClosing && ++depth > maxStateNesting)
                return false;
            if (depth == 0)
                return true;
        }

        if (p == nullptr)
            return false;
    }

    return false; // the first element never closed
}

// Not well-formed XML, and read differently by XmlElement (the first wins) and by ValueTree
// (the last wins): <PARAM id="bypass" id="highFreq" …/> would set one parameter from the
// value checked for another.
bool repeatsAnAttribute (const juce::XmlElement& element)
{
    std::set<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! names.insert (element.getAttributeName (i)).second)
            return true;

    for (auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;
    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto lengthField = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (lengthField <= 0)
        return {};

    // Read as the framework reads it: up to the length field or the end of the data,
    // and, like any C string, up to the first zero byte.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = juce::jmin (lengthField, sizeInBytes - 8);
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, static_cast<size_t> (available)));
    const auto length = nul != nullptr ? static_cast<int> (nul - text) : available;

    return readStateText (text, static_cast<size_t> (length));
}

std::unique_ptr<juce::XmlElement> readStateText (const char* text, size_t length)
{
    // JUCE steps over a broken UTF-8 sequence by its lead byte alone, past markup and past
    // the end of the text; a state we write is always valid UTF-8, and never holds a zero.
    if (text == nullptr || length == 0 || length > static_cast<size_t> (maxStateTextBytes)
        || std::memchr (text, 0, length) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length))
        || ! isShallowPlainXml (text, text + length))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (length)));
    if (xml == nullptr || repeatsAnAttribute (*xml))
        return {};
    return xml;
}

void sanitiseRestoredState (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& state)
{
    // A root named in another case is accepted, and saved back under the canonical name.
    xml.setTagName (state.state.getType().toString());

    // The editor would open at a scale of nan; the current scale stays instead.
    if (xml.hasAttribute ("uiScale") && ! parseNumber (xml.getStringAttribute ("uiScale")))
    {
        if (state.state.hasProperty ("uiScale"))
            xml.setAttribute ("uiScale", static_cast<double> (state.state.getProperty ("uiScale")));
        else
            xml.removeAttribute ("uiScale");
    }

    // "abc" or "" would otherwise read as 0 (a Mix of 0 % renders fully dry), and nan or inf
    // would reach the engine: such a child is dropped, so its parameter keeps its value.
    // The parameter tree takes any child by its id, whatever the tag.
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        const auto id = child->getStringAttribute ("id");
        auto* parameter = isParameterId (id) ? state.getParameter (id) : nullptr;
        const auto number = child->hasAttribute ("value") ? parseNumber (child->getStringAttribute ("value")) : std::nullopt;

        if (parameter != nullptr && child->hasAttribute ("value") && ! number)
        {
            xml.removeChildElement (child, true);
        }
        else if (parameter != nullptr)
        {
            // The child is given the value the parameter will take (clamped, snapped, or
            // the default when it has none): the tree writes a value back only when the
            // parameter changes, so "30" for depth would otherwise be saved again as it came.
            const auto value = number ? static_cast<float> (*number) : parameter->convertFrom0to1 (parameter->getDefaultValue());
            child->setAttribute ("value", static_cast<double> (parameter->convertFrom0to1 (parameter->convertTo0to1 (value))));
        }
        child = next;
    }

    // A parameter without a child keeps its current value, rather than falling back to
    // its default as a bare replaceState would do; those added since (latency, the curve)
    // take their default, as the session that saved the state ran without them.
    for (const auto& row : parameterTable)
    {
        const auto* id = row.id;
        if (xml.getChildByAttribute ("id", id) == nullptr)
        {
            auto* parameter = state.getParameter (id);
            const float value = row.defaultWhenMissing ? parameter->convertFrom0to1 (parameter->getDefaultValue())
                                                                : state.getRawParameterValue (id)->load();
            auto* child = xml.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", static_cast<double> (value));
        }
    }
}
} // namespace lumbrel
