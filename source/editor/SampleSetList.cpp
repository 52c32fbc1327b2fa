#include "SampleSetList.h"

#include "EditorColours.h"
#include "PointSynthLookAndFeel.h"
#include "Resources.h"
#include "core/Sampler1AudioProcessor.h"

SampleButton::SampleButton (Sampler1AudioProcessor& p, int i)
    : juce::ImageButton (juce::String()),
      processor (p),
      index (i)
{
    processor.synth.addChangeListener (this);
    const auto mappings = config->getMappings();
    if (juce::isPositiveAndBelow (index, (int) mappings.size()))
        name = mappings[(size_t) index].mapping[Ids::name].toString();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (500);
}

juce::String SampleButton::getTroubleNote() const
{
    if (! isLoadedSet())
        return {};
    if (const auto damage = processor.synth.getLoadDamage(); damage.isNotEmpty())
        return "Damaged: " + damage;
    if (const auto problem = processor.synth.getStreamingProblem(); problem.isNotEmpty())
        return "From disk: " + problem;
    if (processor.synth.isMeasuringLevels())
        return "Measuring its levels once; notes play meanwhile";
    const auto late = processor.synth.getLateFrames();
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    // A few late frames at a cold start are no news; a tenth of a second is heard.
    return (double) late > rate / 10.0
               ? "From disk: " + juce::String ((double) late / rate, 2) + " s of notes came late; the disk is too slow"
               : juce::String();
}

void SampleButton::timerCallback()
{
    if (const auto note = getTroubleNote(); note != shownTroubleNote)
    {
        shownTroubleNote = note;
        repaint();
    }
}

SampleButton::~SampleButton()
{
    processor.synth.removeChangeListener (this);
}

bool SampleButton::isLoadedSet() const
{
    const auto& mappings = config->mappings; // fixed for the configuration object's life
    if (! juce::isPositiveAndBelow (index, (int) mappings.size()))
        return false;

    const auto& entry = mappings[(size_t) index];
    return entry.mapping == processor.synth.mappingTree && entry.monolithPath == processor.synth.getMonolithPath();
}

void SampleButton::mouseDown (const juce::MouseEvent&)
{
    const auto progress = processor.synth.getLoadingProgress();
    if (progress != 0.0f && progress != 1.0f)
        return; // a load is running

    if (isLoadedSet())
        return;

    const auto mappings = config->getMappings();
    if (! juce::isPositiveAndBelow (index, (int) mappings.size()))
        return;

    processor.loadSampleSet (mappings[(size_t) index]);
}

void SampleButton::resized()
{
    juce::ImageButton::resized();

    auto* laf = dynamic_cast<PointSynthLookAndFeel*> (&getLookAndFeel());
    const auto base = laf != nullptr ? laf->regularFont : juce::Font();

    for (int n = 50; n >= 1; --n)
    {
        if (std::ceil (base.withHeight ((float) n).getStringWidthFloat (name)) < (float) (getWidth() - 20))
        {
            nameFontHeight = (float) n;
            break;
        }
    }
}

void SampleButton::paint (juce::Graphics& g)
{
    juce::ImageButton::paint (g);

    auto* laf = dynamic_cast<PointSynthLookAndFeel*> (&getLookAndFeel());
    g.setColour (lightColour);
    g.setFont ((laf != nullptr ? laf->regularFont : juce::Font()).withHeight (nameFontHeight));
    g.drawText (name, getLocalBounds(), juce::Justification::centred, true);

    if (! isLoadedSet())
    {
        g.fillAll (lightColour.withAlpha ((juce::uint8) 0xCC));
        return;
    }

    const auto progress = processor.synth.getLoadingProgress();
    if (progress < 1.0f)
    {
        g.fillAll (lightColour.withAlpha ((juce::uint8) 0x1A));

        const auto picture = getNormalImage();
        const int pw = picture.isValid() ? picture.getWidth() : getWidth();
        const int ph = picture.isValid() ? picture.getHeight() : getHeight();
        const juce::Rectangle<float> area ((float) ((getWidth() - pw) / 2), (float) ((getHeight() - ph) / 2),
                                           (float) pw, (float) ph);

        juce::Path pie;
        pie.addPieSegment (area, -(1.0f - progress) * juce::MathConstants<float>::twoPi, 0.0f, 0.0f);
        g.setColour (lightColour.withAlpha ((juce::uint8) 0xCC));
        g.fillPath (pie);
        return;
    }

    // A set that could not be loaded says why where it was chosen.
    if (const auto problem = processor.synth.getLoadProblem(); problem.isNotEmpty())
    {
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xD8));
        g.setColour (lightColour);
        g.setFont ((laf != nullptr ? laf->regularFont : juce::Font()).withHeight (13.0f));
        g.drawFittedText ("Not loaded: " + problem, getLocalBounds().reduced (8), juce::Justification::centred, 8,
                          1.0f);
        return;
    }

    // Trouble while the set plays (recordings missing, streaming) shows along the button's foot.
    if (shownTroubleNote.isNotEmpty())
    {
        const auto foot = getLocalBounds().removeFromBottom (juce::jmax (30, getHeight() / 3));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xD8));
        g.fillRect (foot);
        g.setColour (lightColour);
        g.setFont ((laf != nullptr ? laf->regularFont : juce::Font()).withHeight (11.0f));
        g.drawFittedText (shownTroubleNote, foot.reduced (6, 2), juce::Justification::centred, 4, 1.0f);
    }
}

SampleButtonList::SampleButtonList (Sampler1AudioProcessor& p) : processor (p)
{
    const auto count = (int) processor.config->getMappings().size();

    for (int i = 0; i < count; ++i)
    {
        const auto picture = Resources::getImage (pictureNames[i % pictureNames.size()].toRawUTF8());
        auto* button = new SampleButton (processor, i);
        button->setImages (true, true, true, picture, 1.0f, {}, picture, 1.0f, {}, picture, 1.0f, {}, 0.0f);
        addAndMakeVisible (button);
        buttons.add (button);
    }
}

void SampleButtonList::resized()
{
    const int w = getWidth(), n = buttons.size();
    const int cellHeight = w - 4;

    if (getHeight() < n * cellHeight)
    {
        setSize (w, n * cellHeight); // lays the list out again
        return;
    }

    int y = 0, remaining = getHeight();
    for (auto* button : buttons)
    {
        const int cell = juce::jmin (remaining, cellHeight);
        button->setBounds (5, y + 5, juce::jmax (0, w - 10), juce::jmax (0, cell - 10));
        y += cell;
        remaining -= cell;
    }
}

SampleSetList::SampleSetList (Sampler1AudioProcessor& processor) : juce::Viewport (juce::String()), list (processor)
{
    setViewedComponent (&list, false);
    setScrollBarsShown (false, false, true, false);
}

void SampleSetList::resized()
{
    juce::Viewport::resized();
    list.setBounds (list.getX(), list.getY(), getWidth(), getHeight());
}
