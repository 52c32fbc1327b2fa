#include "loading/MappingFile.h"
#include "model/UntrustedXml.h"
#include "support/HostileInput.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* what;
    std::string text;
    bool accepted;
};

TEST (UntrustedXml, RefusesWhatTheParserMishandlesAndAcceptsOrdinaryDocuments)
{
    const UntrustedXml::Limits limits { 1024 * 1024, 4 };
    const Case cases[] = {
        { "plain element", "<settings a=\"1\" b='x'/>", true },
        { "declaration and comments", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><s><!-- <x> --></s>", true },
        { "byte-order mark", "\xef\xbb\xbf<s/>", true },
        { "CDATA with markup", "<s><![CDATA[<a><a><a><a><a>]]></s>", true },
        { "markup inside attribute values", "<s a=\"<a>\" b='/>'><t/></s>", true },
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
    };

    for (const auto& c : cases)
    {
        const auto problem = UntrustedXml::check (c.text.data(), c.text.size(), limits);
        EXPECT_EQ (problem.isEmpty(), c.accepted) << c.what << ": " << problem;
        EXPECT_EQ (UntrustedXml::parse (c.text.data(), c.text.size(), limits) != nullptr, c.accepted) << c.what;
    }
}

TEST (UntrustedXml, EveryHostileKindIsRefusedAtEachLimit)
{
    for (const auto limits : { UntrustedXml::settingsLimits, UntrustedXml::mappingLimits, UntrustedXml::propertiesFileLimits })
        for (const auto& c : hostile::xmlCases ("settings"))
            EXPECT_EQ (UntrustedXml::parse (c.bytes.data(), c.bytes.size(), limits), nullptr) << c.what;
}

TEST (MappingFile, HostileMappingFilesGiveEmptyEntries)
{
    TempFolder folder;
    const auto good = fixtures::writeSingleLayerSet (folder.get(), "good", { fixtures::sineWave (220.0, 0.1, 44100.0) }, { 57 }, 44100.0);
    ASSERT_FALSE (good.isEmpty());
    const auto monolith = juce::File (good.monolithPath).getFileName();

    for (const auto& c : hostile::xmlCases ("mapping", "monolithpath=\"" + monolith.toStdString() + "\""))
    {
        const auto file = folder / "hostile.kmap";
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE (readMappingFile (file, folder.get()).isEmpty()) << c.what;
    }
}
} // namespace
