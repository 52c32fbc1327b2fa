/*
 * Draws the global envelope as a curve and lays out the volume and envelope controls around it. A
 * parameter change may arrive off the message thread, so the viewer's listener only queues a
 * repaint, and paint() reads the current values afresh. The panel watches two value trees in the
 * same way and queues a pass that dims the volume columns without a loaded layer. Sliders and
 * labels sit in parallel lists, whose order decides both the layer lookup and the place on screen.
 */
#include "PianoDynamicsEditorPanel.h"

#include "EditorColours.h"
#include "PanelHelpers.h"
#include "core/InstrumentProcessor.h"

using namespace PanelHelpers;

namespace
{
// Same order as volumeSliders, since updateLayerVolumeSliders() pairs the two by index.
const juce::Identifier volumeIds[] = { Ids::hammervol, Ids::pedalvol, Ids::noisevol, Ids::notevol };
} // namespace

GlobalADSRViewer::GlobalADSRViewer (InstrumentProcessor& p) : processor (p)
{
    auto& tree = processor.parameters;
    for (const auto* id : { &Ids::attack, &Ids::decay, &Ids::sustain, &Ids::release })
        tree.addParameterListener (id->toString(), this);

    const auto rangeOf = [&tree] (const juce::Identifier& id)
    {
        auto* parameter = tree.getParameter (id.toString());
        return parameter != nullptr ? parameter->getNormalisableRange() : juce::NormalisableRange<float> (0.0f, 1.0f);
    };
    attackRange = rangeOf (Ids::attack);
    decayRange = rangeOf (Ids::decay);
    releaseRange = rangeOf (Ids::release);
    sustainRange = juce::NormalisableRange<float> (0.0f, 1.0f);
    // Puts a gain of 0.1 at half height: a sustain of -20 dB becomes 10^(-20 * 0.05) = 0.1 and
    // draws in the middle, where a linear scale would press it towards the bottom.
    sustainRange.setSkewForCentre (0.1f);
}

GlobalADSRViewer::~GlobalADSRViewer()
{
    // Listeners go first, so that no parameter change can queue another repaint after the cancel.
    for (const auto* id : { &Ids::attack, &Ids::decay, &Ids::sustain, &Ids::release })
        processor.parameters.removeParameterListener (id->toString(), this);
    cancelPendingUpdate();
}

float GlobalADSRViewer::valueOf (const juce::Identifier& id) const
{
    auto* parameter = processor.parameters.getParameter (id.toString());
    if (parameter == nullptr)
        return 0.0f;

    // Drawn, so never trusted: what is no finite number draws as the default.
    const auto value = parameter->convertFrom0to1 (parameter->getValue());
    return std::isfinite (value) ? value : parameter->convertFrom0to1 (parameter->getDefaultValue());
}

void GlobalADSRViewer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto sustainDb = valueOf (Ids::sustain);

    const auto a = attackRange.convertTo0to1 (attackRange.snapToLegalValue (valueOf (Ids::attack)));
    const auto dcy = decayRange.convertTo0to1 (decayRange.snapToLegalValue (valueOf (Ids::decay)));
    const auto r = releaseRange.convertTo0to1 (releaseRange.snapToLegalValue (valueOf (Ids::release)));
    // The height follows gain rather than decibels; -100 dB and below count as silence and draw on
    // the baseline.
    const auto s = sustainRange.convertTo0to1 (sustainDb > -100.0f ? std::pow (10.0f, sustainDb * 0.05f) : 0.0f);

    // Attack, decay and release each span at most u. In a 200 by 75 view u is 63.3, so the release
    // starts at xs = 130.7 and ends at 194 at the latest, which leaves room for its marker of
    // radius 5.
    const auto u = (w - 10.0f) / 3.0f;
    const auto t = h - 6.0f;
    const auto xa = a * u + 6.0f;
    const auto ys = t - s * (t - 6.0f);
    const auto xd = dcy * u + xa;
    const auto xs = w - u - 6.0f;
    const auto xr = xs + r * u;

    juce::Path path;
    path.startNewSubPath (6.0f, t);
    path.lineTo (xa, 6.0f);
    // The control point lies straight below the peak at sustain level, so the curve falls steeply
    // and then flattens out.
    path.quadraticTo (xa, ys, xd, ys);
    path.lineTo (xs, ys);
    path.quadraticTo (xs, t, xr, t);

    g.setColour (lightColour);
    g.strokePath (path, juce::PathStrokeType (1.0f));

    attackMarker = { xa, 6.0f };
    decayMarker = { xd, ys };
    releaseMarker = { xr, t };

    for (const auto& centre : { attackMarker, decayMarker, releaseMarker })
    {
        const auto marker = juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre);
        g.setColour (darkColour);
        g.fillEllipse (marker);
        g.setColour (lightColour);
        g.drawEllipse (marker, 1.0f);
    }
}

PianoDynamicsEditorPanel::PianoDynamicsEditorPanel (InstrumentProcessor& p)
    : processor (p),
      viewer (p),
      presetTree (p.synth.settings.preset),
      settingsTree (p.synth.settings.settings)
{
    // Each attachment installs its parameter's own text functions on the slider, so the time and
    // decibel texts below must be set after this call.
    makeLabelled (processor.parameters,
                  { { attackLabel, "attacklabel", "attack", Ids::attack, &attackSlider },
                    { decayLabel, "decaylabel", "decay", Ids::decay, &decaySlider },
                    { sustainLabel, "sustainlabel", "sustain", Ids::sustain, &sustainSlider },
                    { releaseLabel, "releaselabel", "release", Ids::release, &releaseSlider },
                    { hammerLabel, "hammervolLabel", "hammers", Ids::hammervol, &hammerSlider },
                    { pedalLabel, "pedalVolLabel", "pedal", Ids::pedalvol, &pedalSlider },
                    { noiseLabel, "noiseVolLabel", "noise", Ids::noisevol, &noiseSlider },
                    { notesLabel, "noteVolLabel", "notes", Ids::notevol, &notesSlider } },
                  attachments);

    // resized() fills two columns row by row from this order, which puts attack above decay on the
    // left and sustain above release on the right.
    envelopeSliders = { &attackSlider, &sustainSlider, &decaySlider, &releaseSlider };
    envelopeLabels = { &attackLabel, &sustainLabel, &decayLabel, &releaseLabel };
    volumeSliders = { &hammerSlider, &pedalSlider, &noiseSlider, &notesSlider };
    volumeLabels = { &hammerLabel, &pedalLabel, &noiseLabel, &notesLabel };

    for (size_t i = 0; i < volumeSliders.size(); ++i)
    {
        auto& label = *volumeLabels[i];
        auto& slider = *volumeSliders[i];
        label.setJustificationType (juce::Justification::centred);
        label.getProperties().set ("fontHeight", 16);
        label.getProperties().set ("textDark", true);
        slider.getProperties().set ("isDark", true);
        makeBar (slider, this, -1);
        slider.onValueChange = [this] { resized(); };
        useDecibelTexts (slider);
        addAndMakeVisible (label);
        addAndMakeVisible (slider);
    }

    for (size_t i = 0; i < envelopeSliders.size(); ++i)
    {
        auto& label = *envelopeLabels[i];
        auto& slider = *envelopeSliders[i];
        label.setJustificationType (juce::Justification::centredLeft);
        label.getProperties().set ("fontHeight", 16);
        label.getProperties().set ("fontStyle", 2);
        slider.valueLabel.getProperties().set ("fontHeight", 16);
        slider.onValueChange = [this] { resized(); };
        addAndMakeVisible (label);
        addAndMakeVisible (slider);
    }

    useTimeTexts (attackSlider);
    useTimeTexts (decaySlider);
    useTimeTexts (releaseSlider);
    useDecibelTexts (sustainSlider);

    // Value tree listeners belong to the tree object they were added to, so the panel registers on
    // its own members and removes itself from the same ones.
    presetTree.addListener (this);
    settingsTree.addListener (this);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (viewer);
    // No tree change announces the layers that are already loaded, so the first pass is requested
    // here.
    triggerAsyncUpdate();
}

PianoDynamicsEditorPanel::~PianoDynamicsEditorPanel()
{
    presetTree.removeListener (this);
    settingsTree.removeListener (this);
    cancelPendingUpdate();
    attachments.clear();
}

void PianoDynamicsEditorPanel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == Ids::loadedmapping)
        triggerAsyncUpdate();
}

void PianoDynamicsEditorPanel::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.getType() == Ids::layer)
        triggerAsyncUpdate();
}

void PianoDynamicsEditorPanel::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.getType() == Ids::layer)
        triggerAsyncUpdate();
}

void PianoDynamicsEditorPanel::updateLayerVolumeSliders()
{
    juce::StringArray loaded;
    for (auto* layer : processor.synth.layers)
        loaded.add (layer->getName());

    for (size_t i = 0; i < volumeSliders.size(); ++i)
    {
        // One loaded name among an entry's layers is enough to enable the column. A volume without
        // an entry stays disabled.
        const auto found = processor.layerVolumeTargets.find (volumeIds[i].toString());
        bool active = false;
        if (found != processor.layerVolumeTargets.end())
            for (const auto& name : *found->second)
                active = active || loaded.contains (name);

        volumeSliders[i]->setEnabled (active);
        volumeSliders[i]->setAlpha (active ? 1.0f : 0.3f);
        volumeLabels[i]->setAlpha (active ? 1.0f : 0.3f);
    }
}

void PianoDynamicsEditorPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight(), half = H / 2;
    g.setColour (lightColour);
    g.fillRect (0, 0, W, half);
    g.setColour (darkColour);
    g.fillRect (0, H - half, W, half);
    g.fillRect (0, 0, 1, H);

    g.setColour (darkColour.withAlpha ((juce::uint8) 0x80));
    // The x positions come from the labels, so the dashes match the last layout. The last column
    // gets no line on its right.
    for (size_t i = 0; i + 1 < volumeSliders.size(); ++i)
    {
        const int x = volumeLabels[i]->getRight();
        for (int y = 0; y < half; y += 6)
            g.fillRect (x, y, 1, juce::jmin (4, half - y));
    }

    g.setColour (lightColour.withAlpha ((juce::uint8) 0x4C));
    // Each 14 pixel period holds a 4 pixel dash and, 8 pixels down, a 2 pixel dot. The dot needs 9
    // pixels left to show at all: its height is then min (2, 9 - 8) = 1.
    for (int y = H - half; y < H; y += 14)
    {
        g.fillRect (W / 2, y, 1, juce::jmin (4, H - y));
        if (H - y >= 9)
            g.fillRect (W / 2, y + 8, 1, juce::jmin (2, H - y - 8));
    }
}

void PianoDynamicsEditorPanel::resized()
{
    const int W = getWidth(), H = getHeight(), half = H / 2;

    const int c = W / 4, l = juce::jmin (half, 60);
    // Centres the 120 pixel bar between the label and a 30 pixel bottom margin. At H = 600, half
    // is 300 and l is 60, which gives 60 + (210 - 120) / 2 = 105.
    const int sliderY = l + (juce::jmax (0, half - l - 30) - 120) / 2;
    int x = 0, remaining = W;
    for (size_t i = 0; i < volumeSliders.size(); ++i)
    {
        const int w = juce::jmin (remaining, c);
        volumeLabels[i]->setBounds (x, 0, w, l);
        volumeSliders[i]->setBounds (x + (w - 30) / 2, sliderY, 30, 120);
        x += w;
        remaining -= w;
    }

    const int hw = W / 2;
    viewer.setBounds (hw + (W - hw - 200) / 2, H + (half - 75) / 2 - half, 200, 75);

    // Two columns in the left half, 10 pixels in from either side. With W = 500, hw is 250, c2 is
    // 115 and d is 110, so the columns start at 10 and 125 with 5 pixels between them.
    const int c2 = (hw < 11 ? -10 : juce::jmax (0, hw - 20)) / 2;
    const int d = c2 <= 5 ? 0 : c2 - 5;
    const int e = half / 2 <= 50 ? 0 : half / 2 - 50;
    for (int i = 0; i < (int) envelopeSliders.size(); ++i)
    {
        const int ex = i % 2 == 0 ? 10 : c2 + 10;
        // The whole division i / 2 gives the row, 0 or 1. At H = 600 the rows start at 325 and
        // 475, and e = 100 splits into a 33 pixel label and a 67 pixel slider.
        const int ey = (int) (H - half + std::floor (i / 2) * half * 0.5) + 25;
        envelopeLabels[(size_t) i]->setBounds (ex, ey, d, e / 3);
        envelopeSliders[(size_t) i]->setBounds (ex, ey + e / 3, d, e - e / 3);
    }
}
