#include "SavedSettings.h"

#include "model/InstrumentSettings.h"

#include <charconv>
#include <optional>

namespace
{
juce::RangedAudioParameter& parameterFor (const juce::AudioProcessorValueTreeState& parameters,
                                          const juce::Identifier& id)
{
    auto* parameter = parameters.getParameter (id.toString());
    jassert (parameter != nullptr); // the layout is built from the same table
    return *parameter;
}

float defaultOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

/** A saved number as the framework reads the attribute (so every state the instrument wrote
    reads as it always has), or nothing when its text starts with no number (empty, a word) or
    the number is not finite. */
std::optional<double> savedNumber (const juce::XmlElement& element, const juce::Identifier& id)
{
    if (! element.hasAttribute (id.toString()))
        return std::nullopt;

    const auto text = element.getStringAttribute (id.toString()).trim().toStdString();
    const auto* first = text.data() + (! text.empty() && text[0] == '+' ? 1 : 0);
    double ignored = 0.0;
    const auto error = std::from_chars (first, text.data() + text.size(), ignored).ec;
    if (error != std::errc() && error != std::errc::result_out_of_range)
        return std::nullopt;

    const auto value = element.getDoubleAttribute (id.toString());
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}
} // namespace

SavedSettings SavedSettings::defaults (const juce::AudioProcessorValueTreeState& parameters)
{
    SavedSettings s;
    const auto& table = parameterTable();

    for (size_t i = 0; i < table.size(); ++i)
        s.values[i] = defaultOf (parameterFor (parameters, table[i].id));

    return s;
}

SavedSettings SavedSettings::fromXml (const juce::XmlElement& element,
                                      const juce::AudioProcessorValueTreeState& parameters)
{
    auto s = defaults (parameters);
    const auto& table = parameterTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto value = savedNumber (element, table[i].id);
        if (! value.has_value())
            continue;

        const auto& range = parameterFor (parameters, table[i].id).getNormalisableRange();
        s.values[i] = range.snapToLegalValue ((float) juce::jlimit ((double) range.start, (double) range.end, *value));
    }

    s.loadedMapping = element.getStringAttribute (Ids::loadedmapping.toString());

    // Kept as the code the layers read it as, so the next save holds a code they know.
    if (const auto mode = savedNumber (element, Ids::notesearchmode))
        s.noteSearchMode = (int) InstrumentSettings::knownSearchMode (
            (NoteSearchMode) (int) juce::jlimit (-1.0e9, 1.0e9, *mode));

    s.hasGlobalADSR = true; // a restore always leaves the key, void when the source had none
    if (element.hasAttribute (Ids::globalADSR.toString()))
        s.globalADSR = element.getStringAttribute (Ids::globalADSR.toString());

    // The texts are read (and refused, with the reason) when the tuning is computed.
    s.scala = { element.getStringAttribute (Ids::scalafile.toString()),
                element.getStringAttribute (Ids::scala.toString()),
                element.getStringAttribute (Ids::keymapfile.toString()),
                element.getStringAttribute (Ids::keymap.toString()) };

    return s;
}

float SavedSettings::valueOf (const juce::Identifier& id) const
{
    const auto& table = parameterTable();

    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return values[i];

    jassertfalse;
    return 0.0f;
}

std::unique_ptr<juce::XmlElement> SavedSettings::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (Ids::settings);
    const auto& table = parameterTable();

    for (size_t i = 0; i < table.size(); ++i)
        xml->setAttribute (table[i].id, (double) values[i]);

    xml->setAttribute (Ids::useGlobalADSR, 1);
    xml->setAttribute (Ids::forwardcompressvoices, (double) valueOf (Ids::forwardcompressamount));
    xml->setAttribute (Ids::reversecompressvoices, (double) valueOf (Ids::reversecompressamount));

    if (loadedMapping.isNotEmpty())
        xml->setAttribute (Ids::loadedmapping, loadedMapping);
    if (! noteSearchMode.isVoid())
        xml->setAttribute (Ids::notesearchmode, (int) noteSearchMode);
    if (hasGlobalADSR)
        xml->setAttribute (Ids::globalADSR, globalADSR.toString());

    const std::pair<const juce::Identifier*, const juce::String*> files[] { { &Ids::scalafile, &scala.scalePath },
                                                                            { &Ids::scala, &scala.scaleText },
                                                                            { &Ids::keymapfile, &scala.mappingPath },
                                                                            { &Ids::keymap, &scala.mappingText } };
    for (const auto& [id, value] : files)
        if (value->isNotEmpty())
            xml->setAttribute (*id, *value);

    return xml;
}
