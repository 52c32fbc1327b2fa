/*
 * Lists the sample sets as a scrolling column of picture buttons and loads the one chosen. Each
 * button finds its set by index in the shared configuration and asks the synthesizer whether that
 * set is the loaded one. Change messages from the synthesizer repaint the buttons and let the view
 * follow a new set, while a timer in each button looks for trouble that comes without a message.
 * The processor is held by reference and must outlive these components.
 */
#include "SampleSetList.h"

#include "EditorColours.h"
#include "PointSynthLookAndFeel.h"
#include "core/InstrumentProcessor.h"

SampleButton::SampleButton (InstrumentProcessor& p, int i) : processor (p), index (i)
{
    processor.synth.addChangeListener (this);
    const auto& mappings = config->mappings; // fixed for the configuration object's life
    // An index outside the mappings leaves the name empty and the outline at its defaults.
    if (juce::isPositiveAndBelow (index, (int) mappings.size()))
    {
        name = mappings[(size_t) index].mapping[Ids::name].toString();
        outline = SetOutline::of (mappings[(size_t) index].mapping);
    }
    setTitle (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (500);
}

// Only the loaded set has a note. The first cause found wins, in this order: damage, streaming
// problem, level measurement, late frames.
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
    // The fallback keeps the division valid before a sample rate is set. At 48000 the limit is
    // 4800 frames, so 7200 late frames read as 0.15 s.
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    // A few late frames at a cold start are no news; a tenth of a second is heard.
    return (double) late > rate / 10.0
               ? "From disk: " + juce::String ((double) late / rate, 2) + " s of notes came late; the disk is too slow"
               : juce::String();
}

void SampleButton::timerCallback()
{
    // Repaints only when the text differs, so the regular check costs no drawing while nothing
    // changes.
    if (const auto note = getTroubleNote(); note != shownTroubleNote)
    {
        shownTroubleNote = note;
        repaint();
    }
}

SampleButton::~SampleButton()
{
    // The synthesizer keeps a plain pointer to its listeners, so the button must leave the list
    // before it is gone.
    processor.synth.removeChangeListener (this);
}

bool SampleButton::isLoadedSet() const
{
    const auto& mappings = config->mappings; // fixed for the configuration object's life
    if (! juce::isPositiveAndBelow (index, (int) mappings.size()))
        return false;

    const auto& entry = mappings[(size_t) index];
    // ValueTree's == asks whether both refer to the same underlying tree, not whether their
    // contents match. An equal copy of the mapping would not count as loaded.
    return entry.mapping == processor.synth.mappingTree && entry.monolithPath == processor.synth.getMonolithPath();
}

void SampleButton::mouseDown (const juce::MouseEvent&)
{
    choose();
}

std::unique_ptr<juce::AccessibilityHandler> SampleButton::createAccessibilityHandler()
{
    // A screen reader sees a button named after the set, which its press action loads.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { choose(); }));
}

// Mouse clicks and the accessibility press action both come here, so the checks below hold for
// either.
void SampleButton::choose()
{
    const auto progress = processor.synth.getLoadingProgress();
    // Both 0 and 1 count as idle; a value such as 0.4 makes the click do nothing.
    if (progress != 0.0f && progress != 1.0f)
        return; // a load is running

    if (isLoadedSet())
        return;

    const auto mappings = config->getMappings();
    // Checked again because this list comes from getMappings(), not from the member the
    // constructor read.
    if (! juce::isPositiveAndBelow (index, (int) mappings.size()))
        return;

    processor.loadSampleSet (mappings[(size_t) index]);
}

juce::Rectangle<int> SampleButton::getPictureArea() const
{
    return getLocalBounds().withTrimmedBottom (nameBandHeight);
}

juce::Rectangle<int> SampleButton::getNameBand() const
{
    return getLocalBounds().removeFromBottom (nameBandHeight);
}

void SampleButton::resized()
{
    const auto area = getPictureArea();
    // Drawing the picture is kept out of paint(), which runs far more often. A change of position
    // alone keeps the old image.
    if (picture.getWidth() != area.getWidth() || picture.getHeight() != area.getHeight())
        picture = drawSetPicture (outline, area.getWidth(), area.getHeight());
}

void SampleButton::paint (juce::Graphics& g)
{
    // The font comes from the instrument's own look; under another look-and-feel a default font
    // stands in.
    auto* laf = dynamic_cast<PointSynthLookAndFeel*> (&getLookAndFeel());
    const auto font = laf != nullptr ? laf->regularFont : juce::Font();
    const auto area = getPictureArea();
    const bool loaded = isLoadedSet();

    if (picture.isValid())
        g.drawImageAt (picture, area.getX(), area.getY());

    g.setColour (loaded ? EditorColours::settingsOrange : darkColour);
    g.fillRect (getNameBand());
    g.setColour (loaded ? darkColour : lightColour);
    g.setFont (font.withHeight (nameFontHeight));
    g.drawFittedText (name, getNameBand().reduced (3, 1), juce::Justification::centred, 2, 0.85f);

    // The other sets end here under their veil; progress, problems and notes below concern the
    // loaded set alone.
    if (! loaded)
    {
        g.setColour (lightColour.withAlpha ((juce::uint8) 0x59));
        g.fillRect (area);
        return;
    }

    g.setColour (EditorColours::settingsOrange);
    g.drawRect (getLocalBounds(), 2);

    const auto progress = processor.synth.getLoadingProgress();
    if (progress < 1.0f)
    {
        juce::Path pie;
        // Angles run clockwise from the top. At progress 0.25 the pie spans -270 degrees to 0, so
        // the first quarter after the top is already clear, and the pie shrinks to nothing at 1.
        pie.addPieSegment (area.toFloat(), -(1.0f - progress) * juce::MathConstants<float>::twoPi, 0.0f, 0.0f);
        g.setColour (lightColour.withAlpha ((juce::uint8) 0xCC));
        g.fillPath (pie);
        return;
    }

    // A set that could not be loaded says why where it was chosen.
    if (const auto problem = processor.synth.getLoadProblem(); problem.isNotEmpty())
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xD8));
        g.fillRect (getLocalBounds());
        g.setColour (lightColour);
        g.setFont (font.withHeight (11.0f));
        g.drawFittedText ("Not loaded: " + problem, getLocalBounds().reduced (4), juce::Justification::centred, 5,
                          1.0f);
        return;
    }

    // Trouble while the set plays (recordings missing, streaming) shows along the picture's foot.
    if (shownTroubleNote.isNotEmpty())
    {
        // Covers the lower two thirds or so: a picture 41 high loses 13 at the top, leaving 28 for
        // the note.
        const auto foot = area.withTrimmedTop (area.getHeight() / 3);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xD8));
        g.fillRect (foot);
        g.setColour (lightColour);
        g.setFont (font.withHeight (10.0f));
        g.drawFittedText (shownTroubleNote, foot.reduced (3, 1), juce::Justification::centred, 3, 1.0f);
    }
}

SampleButtonList::SampleButtonList (InstrumentProcessor& p) : processor (p)
{
    const auto count = (int) processor.config->mappings.size();
    // The OwnedArray deletes the buttons. They are created only here, so pointers to them stay
    // valid as long as the list.
    for (int i = 0; i < count; ++i)
        addAndMakeVisible (buttons.add (new SampleButton (processor, i)));
}

void SampleButtonList::resized()
{
    const int w = getWidth();
    int y = 0;
    for (auto* button : buttons)
    {
        // Each button sits 3 inside its cell at top and bottom: the third starts at 151 and is 68
        // high.
        button->setBounds (4, y + 3, juce::jmax (0, w - 8), cellHeight - 6);
        y += cellHeight;
    }
}

// Returns the first match, or null when the synthesizer holds a set that is not in the list.
SampleButton* SampleButtonList::findLoadedButton() const
{
    for (auto* button : buttons)
        if (button->isLoadedSet())
            return button;
    return nullptr;
}

SampleSetList::SampleSetList (InstrumentProcessor& processor) : juce::Viewport (juce::String()), list (processor)
{
    // The list is a member, so the viewport is told not to delete it.
    setViewedComponent (&list, false);
    setScrollBarsShown (true, false, true, false);
    setScrollBarThickness (scrollBarThickness);
    getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, darkColour.withAlpha ((juce::uint8) 0x99));
    getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, darkColour.withAlpha ((juce::uint8) 0x1A));
    processor.synth.addChangeListener (this);
}

SampleSetList::~SampleSetList()
{
    list.processor.synth.removeChangeListener (this);
}

void SampleSetList::resized()
{
    // The bar takes its width from the list only when the sets do not all fit.
    const int needed = list.buttons.size() * SampleButtonList::cellHeight;
    // In a view 260 high, three sets need 222 and keep the full width; four need 296 and give 6 to
    // the bar.
    const int width = getWidth() - (needed > getHeight() ? scrollBarThickness : 0);
    list.setSize (juce::jmax (0, width), juce::jmax (needed, getHeight()));
    juce::Viewport::resized();
    // Comes last, since scrolling relies on the list's new size and the viewport's updated view
    // area.
    showLoadedSet();
}

void SampleSetList::showLoadedSet()
{
    const auto* loaded = list.findLoadedButton();
    // Recorded even when no scrolling follows, so later messages about the same set leave the view
    // where the user put it.
    lastShown = loaded;
    if (loaded == nullptr || getHeight() <= 0)
        return;

    // Adding the margin of 3 back gives the whole cell. For the fourth set, 222 to 296, a view 260
    // high at the top moves to 36.
    const auto cell = loaded->getBounds().expanded (0, 3);
    const auto view = getViewArea();
    if (cell.getY() < view.getY())
        setViewPosition (0, cell.getY());
    else if (cell.getBottom() > view.getBottom())
        setViewPosition (0, cell.getBottom() - view.getHeight());
}

void SampleSetList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Load progress sends many messages: only a change of set moves the view.
    if (list.findLoadedButton() != lastShown)
        showLoadedSet();
}
