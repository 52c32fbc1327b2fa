/*
 * Checks that XML text is screened before it becomes a tree, and that what passes gives the tree
 * juce::parseXML would give. UntrustedXml::check returns a problem text, empty for accepted input,
 * and parse returns null for what is refused. The limits passed in bound the size and the nesting.
 * The MappingFile tests go one step up: a hostile mapping file must come back as an empty entry,
 * and a good one as the framework's tree with one property added.
 */
#include "kit/DemoPiano.h"
#include "loading/MappingFile.h"
#include "model/Identifiers.h"
#include "model/UntrustedXml.h"
#include "support/HostileInput.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
struct Case
{
    const char* what;
    std::string text;
    bool accepted;
};

// Numbers the attribute names so that no two are alike; otherwise a duplicate name, itself an XML
// error, could cause the refusal instead of the count.
std::string manyAttributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text;
}

TEST (UntrustedXml, RefusesWhatTheParserMishandlesAndAcceptsOrdinaryDocuments)
{
    // The first limit is the size in bytes, the second the nesting depth. Four elements inside one
    // another pass and a fifth is refused. The size row holds 1024 * 1024 spaces plus 7 bytes of
    // tags, so it is 7 bytes over.
    const UntrustedXml::Limits limits { 1024 * 1024, 4 };
    // The text is a std::string so that a row can hold a zero byte; that row gives its length, 10,
    // because a plain literal would end at the zero. Opening tags inside CDATA are text and add
    // nothing to the depth.
    const Case cases[] = {
        { "plain element", "<settings a=\"1\" b='x'/>", true },
        { "declaration and comments", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><s><!-- <x> --></s>", true },
        { "byte-order mark", "\xef\xbb\xbf<s/>", true },
        { "CDATA with markup", "<s><![CDATA[<a><a><a><a><a>]]></s>", true },
        { "closing brackets inside attribute values", "<s a=\"a>\" b='/>'><t/></s>", true },
        { "an opening bracket inside an attribute value", "<s a=\"<a>\"/>", false },
        { "depth at the limit", "<a><b><c><d/></c></b></a>", true },
        { "multi-byte text", "<s n=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"/>", true },
        { "text after a zero byte is not read", std::string ("<s/>\0<?x?>", 10), true },
        { "depth over the limit", "<a><b><c><d><e></e></d></c></b></a>", false },
        { "processing instruction then text", "<a><?x?>b</a>", false },
        { "processing instruction inside", "<a><?x?></a>", false },
        { "document type", "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</a>", false },
        { "unterminated comment", "<a><!-- ", false },
        { "unterminated attribute", "<a b=\"c>", false },
        { "lone continuation byte", "<a>\x80</a>", false },
        { "overlong slash", "<a>\xc0\xaf</a>", false },
        { "surrogate", "<a>\xed\xa0\x80</a>", false },
        { "beyond U+10FFFF", "<a>\xf4\x90\x80\x80</a>", false },
        { "truncated sequence", "<a>\xe2\x82", false },
        { "over the size", "<a>" + std::string (1024 * 1024, ' ') + "</a>", false },
        { "processing instruction after the document", "<a/><?x?>", false },
        { "a second document element", "<a/><b/>", false },
        { "more attributes than one element may have", "<s" + manyAttributes (257) + "/>", false },
        { "as many attributes as one element may have", "<s" + manyAttributes (256) + "/>", true },
        { "fuzzer-found mapping", hostile::fuzzFoundMapping(), false },
    };

    for (const auto& c : cases)
    {
        const auto problem = UntrustedXml::check (c.text.data(), c.text.size(), limits);
        EXPECT_EQ (problem.isEmpty(), c.accepted) << c.what << ": " << problem;
        // parse must agree with check on each row: a tree when the problem is empty, null when it
        // is not.
        EXPECT_EQ (UntrustedXml::parse (c.text.data(), c.text.size(), limits) != nullptr, c.accepted) << c.what;
    }
}

/** The tree must be the one the framework's reader makes of the same text, for every kind of
    text our writers produce and a few a hand-edited file may hold. */
TEST (UntrustedXml, ReadsDocumentsAsTheFrameworkReadsThem)
{
    juce::XmlElement written ("mapping");
    // Quotes, angle brackets, the ampersand, the tab and the line ends must survive being escaped
    // by the writer and decoded by both readers.
    written.setAttribute ("name", "Grand \"Ø\" <1> & 'more'\ttab\nline\r\n");
    written.setAttribute ("gain", 0.70710678118654752);
    auto* layer = written.createNewChildElement ("layer");
    // The 300 points hold one attribute each, more in total than the 256 accepted on one element
    // above, so this also shows that attributes are counted per element.
    for (int i = 0; i < 300; ++i)
        layer->createNewChildElement ("point")->setAttribute ("note", i);
    written.createNewChildElement ("notes")->addTextElement ("  text kept whole, & escaped <here>  ");

    // Adds a byte-order mark, CRLF line ends, single quotes, decimal and hexadecimal character
    // references, text split by a comment, and CDATA.
    const std::string handWritten = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- made by hand -->\r\n"
                                    "<settings a='single' b=\"&#233;&#x20AC;\">\r\n  <inner>one<!-- c --> two\r\n</inner>\r\n"
                                    "  <![CDATA[<not markup/>]]>\r\n  <empty></empty>\r\n</settings>\r\n";

    for (const auto& text : { written.toString().toStdString(), written.toString (juce::XmlElement::TextFormat().singleLine()).toStdString(), handWritten })
    {
        const auto ours = UntrustedXml::parse (text.data(), text.size(), UntrustedXml::mappingLimits);
        const auto framework = juce::parseXML (juce::String::createStringFromData (text.data(), (int) text.size()));
        ASSERT_NE (ours, nullptr) << text.substr (0, 80);
        ASSERT_NE (framework, nullptr);
        // The false makes the order of attributes count as well.
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false)) << ours->toString() << "\n---\n" << framework->toString();
    }
}

TEST (UntrustedXml, TheDeclaredEncodingIsIgnoredTheTextIsUtf8)
{
    // The two bytes are one character, U+00E9, in UTF-8; honouring the declared encoding would
    // make them two.
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s n=\"\xc3\xa9\"/>";
    const auto xml = UntrustedXml::parse (text.data(), text.size(), UntrustedXml::settingsLimits);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("n"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
}

TEST (UntrustedXml, FilesThatAreNotRegularAreRefusedWithoutWaiting)
{
    TempFolder folder;
    // Opening a pipe for reading normally blocks until a writer opens it, and none does here, so a
    // plain open would hang the test rather than fail it.
    const auto fifo = folder / "pipe.kmap";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const std::pair<juce::File, const char*> cases[] = {
        { fifo, "not a regular file" },
        { folder.get(), "not a regular file" },
        { folder / "absent.kmap", "no such file" },
    };
    for (const auto& [file, problem] : cases)
    {
        EXPECT_EQ (UntrustedXml::checkFile (file, UntrustedXml::mappingLimits), problem) << file.getFileName();
        EXPECT_EQ (UntrustedXml::parseFile (file, UntrustedXml::mappingLimits), nullptr);
    }
}

TEST (UntrustedXml, EveryHostileKindIsRefusedAtEachLimit)
{
    // The same hostile texts go through each preset, so a change to one preset's limits cannot let
    // one of them in unnoticed.
    for (const auto limits : { UntrustedXml::settingsLimits, UntrustedXml::mappingLimits, UntrustedXml::propertiesFileLimits })
        for (const auto& c : hostile::xmlCases ("settings"))
            EXPECT_EQ (UntrustedXml::parse (c.bytes.data(), c.bytes.size(), limits), nullptr) << c.what;
}

TEST (MappingFile, HostileMappingFilesGiveEmptyEntries)
{
    TempFolder folder;
    // The good set puts a real monolith in the folder, and the hostile cases are given its name.
    // An absent sample file therefore cannot be the reason for an empty entry.
    const auto good = fixtures::writeSingleLayerSet (folder.get(), "good", { fixtures::sineWave (220.0, 0.1, 44100.0) }, { 57 }, 44100.0);
    ASSERT_FALSE (good.isEmpty());
    const auto monolith = juce::File (good.monolithPath).getFileName();

    for (const auto& c : hostile::xmlCases ("mapping", "monolithpath=\"" + monolith.toStdString() + "\""))
    {
        const auto file = folder / "hostile.kmap";
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE (readMappingFile (file, folder.get()).isEmpty()) << c.what;
    }

    // This text is written exactly as it comes, without the monolith attribute passed to the cases
    // above.
    const auto found = hostile::fuzzFoundMapping();
    const auto file = folder / "found.kmap";
    ASSERT_TRUE (file.replaceWithData (found.data(), found.size()));
    EXPECT_TRUE (readMappingFile (file, folder.get()).isEmpty());
}

/** Sets written by earlier versions read into the same tree as the framework's reader made of
    them. */
TEST (MappingFile, TheDemoSetReadsAsItAlwaysDid)
{
    TempFolder folder;
    juce::String error;
    ASSERT_TRUE (kit::writeDemoSet (folder.get(), 1, error)) << error;
    const auto mappingFile = folder / (juce::String (kit::demoBaseName) + ".kmap");

    // The framework's own reading of the file is the reference for the comparison below.
    auto before = juce::ValueTree::fromXml (*juce::parseXML (mappingFile));
    const auto entry = readMappingFile (mappingFile, folder.get());
    ASSERT_FALSE (entry.isEmpty());

    // A ValueTree is a handle to shared data, so without this copy the removal below would change
    // the entry's own mapping too.
    auto after = entry.mapping.createCopy();
    // The reader is expected to add this property; it is the one difference allowed.
    after.removeProperty (Ids::relativepath, nullptr);
    EXPECT_TRUE (after.isEquivalentTo (before));
    // Two trees without children could also match, so this makes sure that there was content to
    // compare.
    EXPECT_GT (after.getNumChildren(), 0);
}
} // namespace
