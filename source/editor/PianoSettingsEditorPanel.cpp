/*
 * Builds the column of settings rows and places the tuning controls beside it. The constructor
 * binds the sliders to their parameters, gathers controls and labels into parallel lists, styles
 * them in one loop and then replaces the texts of most sliders. resized() walks the same lists to
 * share out the height, so a new row needs an entry in both the control and the label list.
 */
#include "PianoSettingsEditorPanel.h"

#include "EditorColours.h"
#include "PanelHelpers.h"
#include "core/InstrumentProcessor.h"

using namespace PanelHelpers;

PianoSettingsEditorPanel::PianoSettingsEditorPanel (InstrumentProcessor& processor)
    : settingsButton (processor),
      tuning (processor)
{
    addAndMakeVisible (tuning);
    // Must come before the setTexts() calls: each attachment installs the parameter's own text
    // functions, which those calls then replace. The "default settings" label names no control
    // here, so it gets no attachment.
    makeLabelled (
        processor.parameters,
        { { detuneLabel, "detuneLabel", "detune", Ids::detunecents, &detuneSlider },
          { velocityLabel, "velocityLabel", "velocity sensitivity", Ids::velsens, &velocitySlider },
          { velocityCurveLabel, "velocityCurveLabel", "velocity curve", Ids::velocitycurve, &velocityCurveSlider },
          { pitchBendLabel, "pitchBendLabel", "pitch bend range", Ids::pitchbendrange, &pitchBendSlider },
          { compressVoicesLabel, "compressVoicesLabel", "forward compression", Ids::forwardcompressamount,
            &forwardCompressSlider },
          { reverseCompressLabel, "reverseCompressLabel", "reverse compression", Ids::reversecompressamount,
            &reverseCompressSlider },
          { midiChannelLabel, "midiChannelLabel", "MIDI channel", Ids::midichannel, &midiChannelSlider },
          { settingsLabel, "settingsLabel", "default settings" },
          { pedalLabel, "pedalLabel", "sustain pedal", Ids::pedalmode, &pedalSlider },
          { softPedalLabel, "softPedalLabel", "soft pedal", Ids::softpedal, &softPedalSlider },
          { resonanceLabel, "resonanceLabel", "resonance", Ids::resonance, &resonanceSlider },
          { polyphonyLabel, "polyphonyLabel", "polyphony", Ids::polyphony, &polyphonySlider } },
        attachments);

    // Listed from top to bottom. rowLabels must keep the same order and length, because styling
    // and layout pair the two by index.
    rows = { &detuneSlider,    &pitchBendSlider,     &forwardCompressSlider, &reverseCompressSlider,
             &velocitySlider,  &velocityCurveSlider, &pedalSlider,           &softPedalSlider,
             &resonanceSlider, &midiChannelSlider,   &settingsButton };
    rowLabels = { &detuneLabel,    &pitchBendLabel,     &compressVoicesLabel, &reverseCompressLabel,
                  &velocityLabel,  &velocityCurveLabel, &pedalLabel,          &softPedalLabel,
                  &resonanceLabel, &midiChannelLabel,   &settingsLabel };

    // Two small numbers share a row, so that the panel keeps room for a label and a control each.
    rowPartners.assign (rows.size(), {});
    // Finds the row by its control, so reordering the rows needs no change here. The slider must
    // be in rows, or the index would lie past the end of rowPartners.
    const auto resonanceRow = std::find (rows.begin(), rows.end(), &resonanceSlider) - rows.begin();
    rowPartners[(size_t) resonanceRow] = { &polyphonyLabel, &polyphonySlider };

    // Copies that also take in the partners, so these are styled like the rest while rows keeps
    // one entry per row for the height calculation.
    std::vector<juce::Component*> controls (rows);
    std::vector<juce::Label*> labels (rowLabels);
    for (const auto& [label, control] : rowPartners)
        if (control != nullptr)
        {
            controls.push_back (control);
            labels.push_back (label);
        }

    for (size_t i = 0; i < controls.size(); ++i)
        showSettingsRow (*this, *labels[i], *controls[i], valueTextHeight);

    detuneSlider.getProperties().set ("centred", true);
    // A drag across the full range takes 2400 pixels, which makes small changes easier to hit.
    detuneSlider.setMouseDragSensitivity (2400);

    setTexts (detuneSlider, TextFunctions::detuneTextFromValue, TextFunctions::detuneValueFromText);
    setTexts (pitchBendSlider, TextFunctions::semitoneTextFromValue, TextFunctions::semitoneValueFromText);
    setTexts (velocitySlider, TextFunctions::percentTextFromValue, TextFunctions::percentValueFromText);
    setTexts (midiChannelSlider, TextFunctions::midiChannelTextFromValue, TextFunctions::midiChannelValueFromText);
    setTexts (forwardCompressSlider, TextFunctions::percentTextFromValue, TextFunctions::percentValueFromText);
    setTexts (reverseCompressSlider, TextFunctions::percentTextFromValue, TextFunctions::percentValueFromText);
    setTexts (velocityCurveSlider, TextFunctions::velocityCurveTextFromValue,
              TextFunctions::velocityCurveValueFromText);
    setTexts (softPedalSlider, TextFunctions::softPedalTextFromValue, TextFunctions::softPedalValueFromText);
    setTexts (resonanceSlider, TextFunctions::percentTextFromValue, TextFunctions::percentValueFromText);
    setTexts (polyphonySlider, TextFunctions::voicesTextFromValue, TextFunctions::voicesValueFromText);
    // The pedal's modes keep the parameter's own texts ("switch", "switch, catches", "continuous"),
    // chosen from a menu rather than dragged through.
}

PianoSettingsEditorPanel::~PianoSettingsEditorPanel()
{
    // The attachments refer to the sliders, so they go while the sliders still exist.
    attachments.clear();
}

void PianoSettingsEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (lightColour);
    g.setColour (darkColour);
    g.fillRect (0, 0, 1, getHeight());
    g.setColour (darkColour.withAlpha (0.25f));
    g.fillRect (columnWidth, 10, 1, juce::jmax (0, getHeight() - 20));
}

void PianoSettingsEditorPanel::resized()
{
    // The rows take at most columnWidth, and the tuning gets what is left, down to nothing in a
    // narrow panel.
    const int W = juce::jmin (getWidth(), columnWidth), H = getHeight();
    tuning.setBounds (W, 0, juce::jmax (0, getWidth() - W), H);
    int c = juce::jmax (0, H - 20), y = 10;
    // At a height of 570, c is 550 and the 11 rows get 50 pixels each: 14 for the label, 28 for
    // the control and 8 spare. The remainder of the division stays empty at the bottom.
    const int r = c / (int) rows.size(), b = juce::jmax (0, W - 20);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int h = juce::jmin (c, r), l = juce::jmin (h, 14);
        const auto [partnerLabel, partner] = rowPartners[i];
        // With b = 130 the control is (130 - 6) / 2 = 62 wide and its partner starts at x = 78.
        // The partner takes the rest of the width, so an odd pixel goes to it.
        const int w = partner != nullptr ? (b - partnerGap) / 2 : b;
        rowLabels[i]->setBounds (10, y, w, l);
        rows[i]->setBounds (10, y + l, w, juce::jmin (28, h - l));
        if (partner != nullptr)
        {
            partnerLabel->setBounds (10 + w + partnerGap, y, b - w - partnerGap, l);
            partner->setBounds (10 + w + partnerGap, y + l, b - w - partnerGap, juce::jmin (28, h - l));
        }
        c -= h;
        y += h;
    }
}
