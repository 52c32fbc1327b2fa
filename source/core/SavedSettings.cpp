#include "SavedSettings.h"

namespace
{
juce::RangedAudioParameter& parameterFor (const juce::AudioProcessorValueTreeState& parameters, const juce::Identifier& id)
{
    auto* parameter = parameters.getParameter (id.toString());
    jassert (parameter != nullptr); // the layout is built from the same table
    return *parameter;
}

float defaultOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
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

SavedSettings SavedSettings::fromXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters)
{
    auto s = defaults (parameters);
    const auto& table = parameterTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto name = table[i].id.toString();
        if (! element.hasAttribute (name))
            continue;

        const auto value = element.getDoubleAttribute (name);
        if (! std::isfinite (value))
            continue;

        const auto& range = parameterFor (parameters, table[i].id).getNormalisableRange();
        s.values[i] = range.snapToLegalValue (juce::jlimit (range.start, range.end, (float) value));
    }

    s.loadedMapping = element.getStringAttribute (Ids::loadedmapping.toString());

    if (element.hasAttribute (Ids::notesearchmode.toString()))
        s.noteSearchMode = element.getIntAttribute (Ids::notesearchmode.toString());

    s.hasGlobalADSR = true; // a restore always leaves the key, void when the source had none
    if (element.hasAttribute (Ids::globalADSR.toString()))
        s.globalADSR = element.getStringAttribute (Ids::globalADSR.toString());

    // The texts are read (and refused, with the reason) when the tuning is computed.
    s.scala = { element.getStringAttribute (Ids::scalafile.toString()), element.getStringAttribute (Ids::scala.toString()),
                element.getStringAttribute (Ids::keymapfile.toString()), element.getStringAttribute (Ids::keymap.toString()) };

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
