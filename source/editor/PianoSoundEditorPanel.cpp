/*
 * Builds a row of five equal columns, each a control under its label, and keeps them laid out. The
 * constructor binds the controls to the processor's parameters and fills two parallel lists, which
 * resized() walks to place everything. Value changes in the sliders and in the reverse control run
 * resized() again.
 */
#include "PianoSoundEditorPanel.h"

#include "EditorColours.h"
#include "PanelHelpers.h"
#include "core/InstrumentProcessor.h"

using namespace PanelHelpers;

PianoSoundEditorPanel::PianoSoundEditorPanel (InstrumentProcessor& processor)
    : sampleSetList (processor),
      reverseSlider (processor)
{
    makeLabelled (processor.parameters,
                  { { samplesetLabel, "samplesetLabel", "sound" },
                    { startLabel, "startlabel", "start", Ids::sampleoffset, &startSlider },
                    { toneshiftLabel, "toneshiftLabel", "tone", Ids::toneshift, &toneSlider },
                    { reverseLabel, "reverseLabel", "reverse" },
                    { outputvolLabel, "outputvolLabel", "volume", Ids::outputvol, &volumeSlider } },
                  attachments);
    attachments.push_back (attach (processor.parameters, Ids::loop, loopButton));

    // columns[i] belongs under labels[i], so both lists must keep the same order and length.
    // paint() and resized() also divide the width by a fixed five.
    columns = { &sampleSetList, &startGroup, &toneSlider, &reverseSlider, &volumeSlider };
    labels = { &samplesetLabel, &startLabel, &toneshiftLabel, &reverseLabel, &outputvolLabel };

    for (size_t i = 0; i < columns.size(); ++i)
    {
        // Even columns get dark text because paint() gives them the light stripe.
        const bool even = i % 2 == 0;
        labels[i]->setJustificationType (juce::Justification::centred);
        labels[i]->getProperties().set ("fontHeight", 24);
        labels[i]->getProperties().set ("textDark", even);
        columns[i]->getProperties().set ("isDark", even);
        addAndMakeVisible (*labels[i]);
        addAndMakeVisible (*columns[i]);
    }

    for (auto* slider : { &toneSlider, &volumeSlider, &startSlider })
    {
        makeBar (*slider, this, 2000);
        slider->onValueChange = [this] { resized(); };
    }
    // The loop above styled startGroup, not the slider inside it, so the slider needs its own
    // property.
    startSlider.getProperties().set ("isDark", false);
    reverseSlider.onChange = [this] { resized(); };
    toneSlider.getProperties().set ("centred", true);

    useDecibelTexts (volumeSlider);
    useTimeTexts (startSlider);

    startGroup.addAndMakeVisible (startSlider);
    startGroup.addAndMakeVisible (loopButton);
}

PianoSoundEditorPanel::~PianoSoundEditorPanel()
{
    // The bindings go first, while the sliders they refer to still exist.
    attachments.clear();
}

void PianoSoundEditorPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth() / 5.0f;
    for (int i = 0; i < 5; ++i)
    {
        g.setColour (i % 2 == 1 ? darkColour : lightColour);
        g.fillRect (juce::Rectangle<float> ((float) i * w, 0.0f, w, (float) getHeight()));
    }
}

void PianoSoundEditorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int l = juce::jmin (H, 100);
    // Puts a column's bottom 20 above the panel's: with H = 400, l is 100 and y is 120, so 260
    // more ends at 380.
    const int y = juce::jmax (0, H - l - 20) - 260 + l;
    int x = 0, remaining = W;

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int w = juce::jmin (remaining, W / 5);
        labels[i]->setBounds (x, 0, w, l);

        const bool isList = columns[i] == &sampleSetList;
        // The list is 40 wider than the other controls, so moving it 20 left keeps it centred.
        const int cx = x + (w - 50) / 2 - (isList ? 20 : 0);
        columns[i]->setBounds (cx, y, isList ? 90 : 50, 260);

        x += w;
        remaining -= w;
    }

    const int g = startGroup.getWidth(), k = startGroup.getHeight();
    // In a group 260 high the button takes 50 and the slider 200, with a gap of 10.
    const int button = juce::jmin (k, 50);
    loopButton.setBounds (0, k - button, g, button);
    startSlider.setBounds (0, 0, g, juce::jmax (0, k - button - 10));
}
