/*
 * Runs the whole editor headless against a real processor and checks layout, colours, texts and
 * the messages on the sample set buttons. The fixture writes seven sets into a sandbox and lets
 * the processor load the first; a test then opens an editor, changes parameters, panels or files,
 * runs the message loop until the effect arrives, and reads component bounds or snapshot pixels.
 * Panel flags and loading state live in the processor, so they outlast an editor. The editor must
 * be destroyed before its processor.
 */
#include "plugin/Sampler1AudioProcessor.h"
#include "editor/EditorColours.h"
#include "editor/Sampler1AudioProcessorEditor.h"
#include "streaming/SampleStorage.h"
#include "support/ConfigSandbox.h"
#include "support/Screenshots.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
/** A processor with a few sample sets and an editor, headless. */
class Editor : public ::testing::Test
{
protected:
    // The order matters: the service variable and the sets must be in place before the processor
    // is built, because it starts loading from them at once. Seven sets are also more than the
    // list can show without scrolling.
    void SetUp() override
    {
        setenv ("QUELLIN_UPDATE_SERVICE", "http://127.0.0.1:9", 1); // nothing listens: no update
        for (int i = 1; i <= 7; ++i)
            sandbox.writeSet ("Set " + juce::String (i));
        processor = std::make_unique<Sampler1AudioProcessor>();
        pumpUntil ([this] { return processor->synth.mappingTree.isValid(); }); // the start-up load of the first set
    }

    // The editor refers to the processor and therefore goes first. The variable is cleared last,
    // when neither can read it any more.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        unsetenv ("QUELLIN_UPDATE_SERVICE");
    }

    // Destroys the old editor before creating the next; a single reset would build the new one
    // while the old still existed. References obtained from an earlier call are invalid
    // afterwards.
    Sampler1AudioProcessorEditor& open()
    {
        editor.reset();
        editor.reset (dynamic_cast<Sampler1AudioProcessorEditor*> (processor->createEditor()));
        return *editor;
    }

    // Draws the current editor, so open() must have been called before.
    juce::Image snapshot (const juce::String& name) { return snapshotToFile (*editor, name); }

    // Members are destroyed in reverse order, which keeps JUCE and the sandbox alive until
    // processor and editor are gone.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    std::unique_ptr<Sampler1AudioProcessor> processor;
    std::unique_ptr<Sampler1AudioProcessorEditor> editor;
};

// A combination of open panels and the window width it must give: 500 for the sound panel, plus
// 500 for dynamics and 300 for settings, so 1300 with both.
struct Layout
{
    bool dynamics, settings;
    int width;
};

TEST_F (Editor, WindowWidthFollowsThePanelFlagsAndSurvivesReopening)
{
    const Layout layouts[] = {
        { false, false, 500 }, { false, true, 800 }, { true, false, 1000 }, { true, true, 1300 }
    };

    for (const auto& l : layouts)
    {
        auto& e = open();
        e.panel.setDynamicsPanelOpen (l.dynamics);
        e.panel.setSettingsPanelOpen (l.settings);
        EXPECT_EQ (e.getWidth(), l.width);
        EXPECT_EQ (e.getHeight(), 430);

        // This destroys the editor behind "e"; from here on only "reopened" may be used. Its size
        // and toggles can come from nowhere but the processor.
        auto& reopened = open();
        EXPECT_EQ (reopened.getBounds(), juce::Rectangle<int> (0, 0, l.width, 430)) << "flags live in the processor";
        EXPECT_EQ (reopened.panel.toolbar.settingsToggle.getToggleState(), l.settings);
        EXPECT_EQ (reopened.panel.settingsPanel.isVisible(), l.settings);
        EXPECT_EQ (reopened.panel.dynamicsPanel.isVisible(), l.dynamics);
    }

    // Declared before its editor, so the editor is destroyed first at the end of the test.
    Sampler1AudioProcessor fresh;
    std::unique_ptr<juce::AudioProcessorEditor> first (fresh.createEditor());
    EXPECT_EQ (first->getWidth(), 500) << "a new processor starts with both panels closed";
}

TEST_F (Editor, InAFramedWindowTheEditorKeepsItsFullWidth)
{
    // As in the standalone application: the editor is the content of a window with a frame.
    const Layout layouts[] = {
        { false, true, 800 }, { true, true, 1300 }, { true, false, 1000 }, { false, false, 500 }
    };
    // One editor stays open through all layouts here. Their order makes the window grow to 800 and
    // 1300, then shrink to 1000 and 500.
    auto& e = open();
    juce::DocumentWindow window ("quellin", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    // With JUCE's own title bar the frame is part of the window component, so the window's width
    // includes it and must exceed the content's.
    window.setUsingNativeTitleBar (false);
    // The window borrows the editor, which the fixture still owns. The second argument makes the
    // window fit itself to the content's size.
    window.setContentNonOwned (&e, true);

    for (const auto& l : layouts)
    {
        e.panel.setDynamicsPanelOpen (l.dynamics);
        e.panel.setSettingsPanelOpen (l.settings);
        EXPECT_EQ (e.getWidth(), l.width);
        EXPECT_EQ (window.getContentComponent()->getWidth(), l.width);
        EXPECT_GT (window.getWidth(), l.width) << "the frame comes on top";
    }

    // Lets go of the editor before the window is destroyed; TearDown deletes the editor later.
    window.clearContentComponent();
}

TEST_F (Editor, PanelAndControlBounds)
{
    auto& e = open();
    e.panel.setDynamicsPanelOpen (true);
    e.panel.setSettingsPanelOpen (true);
    // All bounds below are relative to the direct parent. The three panels stand side by side at x
    // = 0, 500 and 1000, 400 px high, above a toolbar of 30 px.
    const auto& p = e.panel;

    EXPECT_EQ (p.soundPanel.getBounds(), juce::Rectangle<int> (0, 0, 500, 400));
    EXPECT_EQ (p.dynamicsPanel.getBounds(), juce::Rectangle<int> (500, 0, 500, 400));
    EXPECT_EQ (p.settingsPanel.getBounds(), juce::Rectangle<int> (1000, 0, 300, 400));
    EXPECT_EQ (p.toolbar.getBounds(), juce::Rectangle<int> (0, 400, 1300, 30));

    const auto& s = p.soundPanel;
    EXPECT_EQ (s.samplesetLabel.getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_EQ (s.sampleSetList.getBounds(), juce::Rectangle<int> (5, 120, 90, 260));
    EXPECT_EQ (s.startGroup.getBounds(), juce::Rectangle<int> (125, 120, 50, 260));
    EXPECT_EQ (s.toneSlider.getBounds(), juce::Rectangle<int> (225, 120, 50, 260));
    EXPECT_EQ (s.reverseSlider.getBounds(), juce::Rectangle<int> (325, 120, 50, 260));
    EXPECT_EQ (s.volumeSlider.getBounds(), juce::Rectangle<int> (425, 120, 50, 260));
    // These two are measured inside startGroup, not the sound panel: 200 px of slider, a gap of 10
    // and a button of 50 fill its height of 260.
    EXPECT_EQ (s.startSlider.getBounds(), juce::Rectangle<int> (0, 0, 50, 200));
    EXPECT_EQ (s.loopButton.getBounds(), juce::Rectangle<int> (0, 210, 50, 50));

    const auto& d = p.dynamicsPanel;
    EXPECT_EQ (d.hammerLabel.getBounds(), juce::Rectangle<int> (0, 0, 125, 60));
    EXPECT_EQ (d.hammerSlider.getBounds(), juce::Rectangle<int> (47, 55, 30, 120));
    EXPECT_EQ (d.notesSlider.getBounds(), juce::Rectangle<int> (422, 55, 30, 120));
    EXPECT_EQ (d.viewer.getBounds(), juce::Rectangle<int> (275, 262, 200, 75));
    EXPECT_EQ (d.attackLabel.getBounds(), juce::Rectangle<int> (10, 225, 110, 16));
    EXPECT_EQ (d.attackSlider.getBounds(), juce::Rectangle<int> (10, 241, 110, 34));
    EXPECT_EQ (d.sustainSlider.getBounds(), juce::Rectangle<int> (125, 241, 110, 34));
    EXPECT_EQ (d.decaySlider.getBounds(), juce::Rectangle<int> (10, 341, 110, 34));
    EXPECT_EQ (d.releaseSlider.getBounds(), juce::Rectangle<int> (125, 341, 110, 34));

    const auto& rows = p.settingsPanel.rows;
    ASSERT_EQ (rows.size(), 11u);
    // Integer division: (400 - 20) / 11 gives 34, so each row has a 14 px label and a 20 px
    // control. Adding a row lowers this for all of them, and the check below stops it at 32.
    const int rowHeight = (p.settingsPanel.getHeight() - 20) / (int) rows.size();
    EXPECT_GE (rowHeight, 32) << "a label and a control of at least 18 px";
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int rowStart = 10 + rowHeight * (int) i;
        // A shared row splits the usual 130 px into 62, a gap of 6 and 62, which puts the partner
        // at x = 78.
        const int width = p.settingsPanel.rowPartners[i].second != nullptr ? 62 : 130; // resonance beside polyphony
        EXPECT_EQ (p.settingsPanel.rowLabels[i]->getBounds(), juce::Rectangle<int> (10, rowStart, width, 14));
        EXPECT_EQ (rows[i]->getBounds(), juce::Rectangle<int> (10, rowStart + 14, width, rowHeight - 14));
    }
    // Row 8 starts at 10 + 34 * 8 = 282, and its controls at 296.
    const int shared = 10 + rowHeight * 8;
    EXPECT_EQ (rows[8], &p.settingsPanel.resonanceSlider);
    EXPECT_EQ (p.settingsPanel.polyphonyLabel.getBounds(), juce::Rectangle<int> (78, shared, 62, 14));
    EXPECT_EQ (p.settingsPanel.polyphonySlider.getBounds(), juce::Rectangle<int> (78, shared + 14, 62, rowHeight - 14));
    EXPECT_EQ (rows[5], &p.settingsPanel.velocityCurveSlider);

    EXPECT_EQ (p.toolbar.dynamicsButton.getBounds(), juce::Rectangle<int> (0, 1, 80, 29));
    EXPECT_EQ (p.toolbar.settingsToggle.getBounds(), juce::Rectangle<int> (80, 1, 80, 29));
    EXPECT_EQ (p.toolbar.makerLabel.getRight(), 1300);
}

TEST_F (Editor, SampleSetListShowsEveryMappingWithItsPicture)
{
    auto& e = open();
    auto& list = e.panel.soundPanel.sampleSetList;
    auto& buttons = list.list.buttons;
    ASSERT_EQ (buttons.size(), 7);
    // The scroll bar takes its thickness from the list's 90 px. Each button then keeps 4 px free
    // at the sides and 3 px above and below within its cell.
    const int width = 90 - SampleSetList::scrollBarThickness; // seven sets do not fit: a bar shows
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (4, 3, width - 8, SampleButtonList::cellHeight - 6));
    EXPECT_EQ (buttons[1]->getBounds(), buttons[0]->getBounds().translated (0, SampleButtonList::cellHeight));
    EXPECT_EQ (buttons[0]->getPicture().getBounds(), buttons[0]->getPictureArea());
    EXPECT_EQ (buttons[0]->name, "Set 1");
    EXPECT_TRUE (buttons[0]->isLoadedSet());
    EXPECT_FALSE (buttons[1]->isLoadedSet());
}

TEST_F (Editor, ClickingASetLoadsItUnlessALoadRuns)
{
    auto& e = open();
    auto& buttons = e.panel.soundPanel.sampleSetList.list.buttons;
    // Passed straight to mouseDown, so the test depends neither on a real pointer nor on the
    // button being scrolled into view.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, buttons[2],
                                  buttons[2], juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);

    processor->synth.setLoadingProgress (0.5f, false); // as if a load were running
    buttons[2]->mouseDown (click);
    EXPECT_TRUE (buttons[0]->isLoadedSet()) << "clicks during a load are ignored";

    // A progress of 1 means that no load is running, so the same click now counts.
    processor->synth.setLoadingProgress (1.0f, false);
    buttons[2]->mouseDown (click);
    // The button must show its set straight after the click; the synth's setting is given time, as
    // the load has yet to deliver it.
    EXPECT_TRUE (buttons[2]->isLoadedSet());
    pumpUntil ([&] { return processor->synth.settings.settings[Ids::loadedmapping].toString() == "Set 3.kmap"; });
    EXPECT_EQ (processor->synth.settings.settings[Ids::loadedmapping].toString(), "Set 3.kmap");
}

TEST_F (Editor, ScreenshotsShowTheFixedColours)
{
    // Allows a difference of up to 3 in each colour channel, so slight rounding in the drawing
    // does not fail the test.
    const auto close = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) < 4
               && std::abs ((int) a.getGreen() - (int) b.getGreen()) < 4
               && std::abs ((int) a.getBlue() - (int) b.getBlue()) < 4;
    };

    for (const auto& l : { Layout { false, false, 500 }, Layout { true, false, 1000 }, Layout { false, true, 800 },
                           Layout { true, true, 1300 } })
    {
        auto& e = open();
        e.panel.setDynamicsPanelOpen (l.dynamics);
        e.panel.setSettingsPanelOpen (l.settings);
        const auto image = snapshot ("editor-" + juce::String (l.width));
        const auto what = juce::String (l.width).toStdString();

        // The toolbar starts at y = 400 with a dark line of its own, so its fill is sampled lower
        // down, at 420.
        EXPECT_TRUE (close (image.getPixelAt (300, 420), lightColour)) << what << " toolbar fill";
        EXPECT_TRUE (close (image.getPixelAt (300, 400), darkColour)) << what << " toolbar top line";
        // The sound panel's columns are 100 px wide and alternate in colour. The samples at y =
        // 390 lie below the controls, which end at 380.
        EXPECT_TRUE (close (image.getPixelAt (10, 390), lightColour)) << what << " sound column 0";
        EXPECT_TRUE (close (image.getPixelAt (110, 390), darkColour)) << what << " sound column 1";
        EXPECT_TRUE (close (image.getPixelAt (210, 390), lightColour)) << what << " sound column 2";
        EXPECT_TRUE (close (image.getPixelAt (310, 390), darkColour)) << what << " sound column 3";

        if (l.dynamics)
        {
            // The dynamics panel changes colour halfway down its 400 px, so 190 and 210 fall on
            // either side of the boundary at 200.
            EXPECT_TRUE (close (image.getPixelAt (520, 190), lightColour)) << what << " dynamics upper half";
            EXPECT_TRUE (close (image.getPixelAt (520, 210), darkColour)) << what << " dynamics lower half";
            EXPECT_TRUE (close (image.getPixelAt (500, 100), darkColour)) << what << " dynamics left line";
        }
        if (l.settings)
        {
            // The settings panel is the last 300 px in both layouts that show it, hence positions
            // counted back from the width: its left line is at 500 in the 800 px window and at
            // 1000 in the 1300 px one.
            EXPECT_TRUE (close (image.getPixelAt (l.width - 5, 5), lightColour)) << what << " settings fill";
            EXPECT_TRUE (close (image.getPixelAt (l.width - 300, 5), darkColour)) << what << " settings left line";
        }
    }
}

TEST_F (Editor, SettingsPanelShowsThePianoControls)
{
    auto& e = open();
    e.panel.setSettingsPanelOpen (true);
    auto& panel = e.panel.settingsPanel;

    // Ties a parameter to the slider that must follow it and the text that slider must then show.
    // The value is in the parameter's own units: 0.5 of resonance reads as "50%".
    struct Row
    {
        const juce::Identifier& id;
        float value;
        ADSRSlider& slider;
        const char* text;
        const char* label;
    };
    const Row rows[] = {
        { Ids::pedalmode, 2.0f, panel.pedalSlider, "continuous", "sustain pedal" },
        { Ids::softpedal, 8.0f, panel.softPedalSlider, "-8.00dB", "soft pedal" },
        { Ids::resonance, 0.5f, panel.resonanceSlider, "50%", "resonance" },
        { Ids::velocitycurve, 2.0f, panel.velocityCurveSlider, "x^2", "velocity curve" },
        { Ids::polyphony, 256.0f, panel.polyphonySlider, "256", "polyphony" },
    };

    // Samples the picture at a share of the control's width, 3 px above its bottom edge. The
    // control's area is converted to editor coordinates because the snapshots are of the whole
    // editor.
    const auto colourAt = [&e] (const juce::Image& image, juce::Component& c, float proportion)
    {
        const auto area = e.getLocalArea (&c, c.getLocalBounds());
        return image.getPixelAt (area.getX() + (int) (proportion * area.getWidth()), area.getBottom() - 3);
    };
    const auto before = snapshot ("settings-piano-defaults");
    EXPECT_NE (colourAt (before, panel.softPedalSlider, 0.1f), colourAt (before, panel.resonanceSlider, 0.1f))
        << "the soft pedal's default depth fills its bar, resonance starts off";

    for (const auto& row : rows)
    {
        auto& parameter = *processor->parameters.getParameter (row.id.toString());
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (row.value));
    }
    // The sliders follow their parameters through the message loop, so the picture has to wait for
    // them.
    pumpUntil ([&] { return panel.resonanceSlider.getValue() == 0.5 && panel.polyphonySlider.getValue() == 256.0; });
    // Must come before the text checks: painting is what brings the value labels up to date.
    const auto image = snapshot ("settings-piano");

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.slider.valueLabel.getText(), row.text) << row.id.toString();
        EXPECT_TRUE (row.slider.isVisible() && row.slider.getParentComponent()->isVisible()) << row.id.toString();
    }
    for (size_t i = 0; i < panel.rows.size(); ++i)
        EXPECT_TRUE (panel.getLocalBounds().contains (panel.rows[i]->getBounds())) << panel.rowLabels[i]->getText();

    EXPECT_EQ (panel.pedalLabel.getText(), "sustain pedal");
    EXPECT_EQ (panel.velocityLabel.getText(), "velocity sensitivity");
    EXPECT_EQ (panel.velocityCurveLabel.getText(), "velocity curve");

    // Half a bar filled for resonance at 50 %: its colour left of the middle, the panel's right of it.
    EXPECT_NE (colourAt (image, panel.resonanceSlider, 0.25f), colourAt (image, panel.resonanceSlider, 0.9f));
    // Both bars are filled at a quarter of their width, resonance up to its middle, so the two
    // samples show the same fill colour.
    EXPECT_EQ (colourAt (image, panel.resonanceSlider, 0.25f), colourAt (image, panel.softPedalSlider, 0.25f));
}

TEST_F (Editor, SettingsPanelShowsTheTuningInAColumnOfItsOwn)
{
    auto& e = open();
    e.panel.setSettingsPanelOpen (true);
    auto& panel = e.panel.settingsPanel;
    auto& t = panel.tuning;
    // The right half of the 300 px panel; the other rows end at x = 140 and stay clear of it.
    EXPECT_EQ (t.getBounds(), juce::Rectangle<int> (150, 0, 150, 400));
    snapshot ("settings-tuning-defaults"); // the bars write their texts as they paint
    EXPECT_EQ (t.referenceSlider.valueLabel.getText(), "440.0 Hz");
    EXPECT_EQ (t.temperamentSlider.valueLabel.getText(), "equal");
    EXPECT_EQ (t.stretchSlider.valueLabel.getText(), "off");
    EXPECT_EQ (t.scaleButton.getButtonText(), "choose...");

    const std::pair<const juce::Identifier*, float> values[] = {
        { &Ids::referencepitch, 442.0f }, { &Ids::temperament, 1.0f }, { &Ids::temperamentkey, 7.0f }, { &Ids::stretch, 0.5f } };
    for (const auto& [id, value] : values)
    {
        auto& parameter = *processor->parameters.getParameter (id->toString());
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }
    // Waits for stretch alone, the last of the four to be set, and expects the others to have
    // arrived by then.
    pumpUntil ([&] { return t.stretchSlider.getValue() == 0.5; });
    snapshot ("settings-tuning-werckmeister");
    EXPECT_EQ (t.referenceSlider.valueLabel.getText(), "442.0 Hz");
    EXPECT_EQ (t.temperamentSlider.valueLabel.getText(), "Werckmeister III");
    // Keys count semitones from C = 0, so 7 is G; the menu below accordingly offers 12.
    EXPECT_EQ (t.keySlider.valueLabel.getText(), "G");
    EXPECT_EQ (t.stretchSlider.valueLabel.getText(), "50%");
    EXPECT_EQ (t.temperamentSlider.createChoiceMenu().getNumItems(), 6);
    EXPECT_EQ (t.keySlider.createChoiceMenu().getNumItems(), 12);

    // A file that is no scale says why beside the button; a scale names itself and fades the temperament.
    TempFolder dir;
    // The second line of a scale must be its number of notes. The bad file has "milk" there; the
    // good one has 3, followed by exactly three notes, and shows that a scale may repeat at 3/1
    // instead of an octave.
    const auto bad = dir / "notes.scl", good = dir / "bohlen-pierce.scl";
    bad.replaceWithText ("shopping list\nmilk\n");
    good.replaceWithText ("Bohlen-Pierce\n3\n146.304\n292.608\n3/1\n");
    t.loadScale (bad);
    EXPECT_TRUE (t.status.getText().contains ("number of notes")) << t.status.getText();
    // The refused file must not leave its name on the button, which would suggest that it is in
    // use.
    EXPECT_EQ (t.scaleButton.getButtonText(), "choose...");
    t.loadScale (good);
    EXPECT_EQ (t.scaleButton.getButtonText(), "bohlen-pierce.scl");
    EXPECT_TRUE (t.clearButton.isVisible());
    // The temperament is faded, since it has no effect while a scale is loaded; clearing the scale
    // brings it back to full strength below.
    EXPECT_LT (t.temperamentSlider.getAlpha(), 1.0f);
    EXPECT_EQ (t.status.getText(), "the scale replaces the temperament");
    for (size_t i = 0; i < t.rows.size(); ++i)
        EXPECT_TRUE (t.getLocalBounds().contains (t.rows[i]->getBounds())) << t.rowLabels[i]->getText();
    snapshot ("settings-tuning");

    t.clearButton.triggerClick();
    // The click is delivered through the message loop, and the emptied path shows that the
    // processor has handled it.
    pumpUntil ([&] { return processor->getScalaFiles().scalePath.isEmpty(); });
    EXPECT_EQ (t.scaleButton.getButtonText(), "choose...");
    EXPECT_EQ (t.temperamentSlider.getAlpha(), 1.0f);
    EXPECT_EQ (processor->getScalaFiles().scalePath, "");
}

TEST_F (Editor, SettingsPanelWritesOneTextSizeOneControlPerLabelAndShowsItsChoice)
{
    auto& e = open();
    e.panel.setSettingsPanelOpen (true);
    auto& panel = e.panel.settingsPanel;
    const auto image = snapshot ("settings-panel");

    // Every value text at one height, every label over one control and naming one thing.
    std::vector<juce::Component*> controls;
    // Rows are plain components to this list, so the cast picks out those that are sliders with a
    // value label.
    for (auto* row : panel.rows)
        if (auto* slider = dynamic_cast<ADSRSlider*> (row))
            controls.push_back (slider);
    for (auto* control : controls)
        EXPECT_EQ ((int) dynamic_cast<ADSRSlider*> (control)->valueLabel.getProperties()["fontHeight"],
                   PianoSettingsEditorPanel::valueTextHeight);
    ASSERT_EQ (panel.rows.size(), panel.rowLabels.size());
    // A comma would mean that one label names two controls.
    for (auto* label : panel.rowLabels)
        EXPECT_FALSE (label->getText().containsChar (',')) << label->getText();

    // The pedal's mode is a choice: a chevron drawn in the text's colour, and a menu of its three modes.
    const auto chevron = e.getLocalArea (&panel.pedalSlider, panel.pedalSlider.getChevronArea().toNearestInt());
    int marked = 0;
    // Counts dark pixels inside the chevron's area. It must be found in editor coordinates, since
    // the image shows the whole editor.
    for (int y = chevron.getY(); y < chevron.getBottom(); ++y)
        for (int x = chevron.getX(); x < chevron.getRight(); ++x)
            marked += image.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT (marked, 6) << "the chevron shows on the light bar";
    EXPECT_EQ (panel.pedalSlider.valueLabel.getText(), "switch");
    // The label's right edge is relative to the slider while the chevron's is relative to the
    // editor; subtracting the slider's position brings both into the same coordinates. The text
    // must end before the chevron starts.
    EXPECT_LE (panel.pedalSlider.valueLabel.getRight(), chevron.getX() - e.getLocalPoint (&panel.pedalSlider, juce::Point<int>()).x);

    auto menu = panel.pedalSlider.createChoiceMenu();
    EXPECT_EQ (menu.getNumItems(), 3);
    juce::PopupMenu::MenuItemIterator items (menu);
    juce::StringArray texts;
    while (items.next())
        texts.add (items.getItem().text);
    // Joined with a slash because one of the texts contains a comma itself.
    EXPECT_EQ (texts.joinIntoString ("/"), "switch/switch, catches/continuous");
    EXPECT_EQ (panel.pedalSlider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (Editor, LoadingPieCoversThePartStillToLoad)
{
    auto& e = open();
    auto& button = *e.panel.soundPanel.sampleSetList.list.buttons[0];
    // A quarter loaded: the pie must leave the part from 12 to 3 o'clock clear and cover the rest.
    // The second image, taken at progress 1, is the same button without a pie and serves as
    // reference.
    processor->synth.setLoadingProgress (0.25f, false);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    processor->synth.setLoadingProgress (1.0f, false);
    const auto plain = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);

    const auto brightness = [] (juce::Colour c) { return c.getBrightness(); };
    const auto centre = button.getPictureArea().getCentre();
    // Both samples lie 8 px above the centre, one 10 px to the left in the covered part and one 10
    // px to the right in the loaded quarter.
    const int cx = centre.x, cy = centre.y;
    EXPECT_GT (brightness (image.getPixelAt (cx - 10, cy - 8)), brightness (plain.getPixelAt (cx - 10, cy - 8)) + 0.2f)
        << "upper left is still to load";
    EXPECT_NEAR (brightness (image.getPixelAt (cx + 10, cy - 8)), brightness (plain.getPixelAt (cx + 10, cy - 8)), 0.15f)
        << "the loaded quarter runs from 12 to 3 o'clock";

    // Sets that are not loaded are veiled: lighter than the same picture plain.
    auto& other = *e.panel.soundPanel.sampleSetList.list.buttons[1];
    const auto veiled = other.createComponentSnapshot (other.getLocalBounds(), true, 1.0f);
    // One point serves for both images, because a picture has the same bounds as the area it is
    // drawn in.
    const auto at = other.getPictureArea().getCentre();
    EXPECT_GT (brightness (veiled.getPixelAt (at.x, at.y)), brightness (other.getPicture().getPixelAt (at.x, at.y)) + 0.1f);
}

TEST_F (Editor, ASetThatCannotLoadSaysWhyOnItsButton)
{
    auto& e = open();
    auto& button = *e.panel.soundPanel.sampleSetList.list.buttons[2];
    // Taken before the file is spoiled, as the reference for the darkening.
    const auto loadedLook = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);

    // Button 2, mapping 2 and "Set 3" are the same set, as indexes start at 0 and names at 1. The
    // load starts only after the file has been overwritten and so meets the bad content.
    ASSERT_TRUE (sandbox.sampleFolder().getChildFile ("Set 3.flac").replaceWithText ("not audio at all"));
    processor->loadSampleSet (processor->config->getMappings()[2]);
    processor->synth.waitForLoader (-1);
    EXPECT_TRUE (processor->synth.getLoadProblem().contains ("\"Set 3.flac\" holds no audio that can be read"))
        << processor->synth.getLoadProblem();

    const auto refusedLook = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    // Adds up every third pixel in both directions, a ninth of the image. The sums are comparable
    // because both images have the same size.
    const auto brightness = [] (const juce::Image& image)
    {
        float sum = 0.0f;
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    };
    EXPECT_LT (brightness (refusedLook), brightness (loadedLook) * 0.7f)
        << "the set's picture is darkened under the message";

    // The text itself: light pixels in the middle rows, where the picture alone has none so bright.
    int lightInText = 0;
    // Looks at the middle 24 rows and leaves out 8 px at each side, so a bright edge of the button
    // is not counted as text.
    for (int x = 8; x < refusedLook.getWidth() - 8; ++x)
        for (int y = refusedLook.getHeight() / 2 - 12; y < refusedLook.getHeight() / 2 + 12; ++y)
            lightInText += refusedLook.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (lightInText, 20);
    snapshot ("set-not-loaded");
}

TEST_F (Editor, TroubleWhileASetStreamsShowsAlongItsButtonsFoot)
{
    auto& e = open();
    auto& button = *e.panel.soundPanel.sampleSetList.list.buttons[2];

    // The set plays from disk with short heads, and its file is cut short under it.
    processor->prepareToPlay (48000.0, 512);
    // The options are set before the mapping is loaded, so this load already follows them. Heads
    // of 1024 frames are about 21 ms at 48 kHz; anything after that has to be read from the file.
    StreamingOptions options;
    options.storage = SampleStorage::disk;
    options.stream.headFrames = 1024;
    processor->synth.setStreaming (options);
    const auto entry = processor->config->getMappings()[2];
    processor->synth.loadMapping (entry);
    processor->synth.waitForLoader (-1);
    // The reference picture waits until the button shows its set as loaded; otherwise the change
    // of that look would count as part of the message.
    pumpUntil ([&] { return button.isLoadedSet(); });
    ASSERT_TRUE (processor->synth.isStreaming());
    const auto playingLook = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);

    // The file is cut only after the load has finished, so the failure can only come from reading
    // while notes sound.
    const juce::File monolith (entry.monolithPath);
    ASSERT_EQ (::truncate (monolith.getFullPathName().toRawUTF8(), 200), 0);
    juce::AudioBuffer<float> block (2, 512);
    // At most 200 blocks, about 2.1 s of audio, and fewer once the trouble is reported. Every 20th
    // block starts eight notes, 48 to 83 in steps of 5, so that reads keep being needed.
    for (int b = 0; b < 200 && processor->synth.getStreamingProblem().isEmpty(); ++b)
    {
        // A new buffer for each block, so notes started in one are not sent again in the next.
        juce::MidiBuffer midi;
        if (b % 20 == 0)
            for (int note = 48; note < 84; note += 5)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        processor->processBlock (block, midi);
        // Blocks are processed much faster than real time; the pause gives background reading a
        // chance to run and fail.
        juce::Thread::sleep (2);
    }
    ASSERT_TRUE (processor->synth.getStreamingProblem().contains ("could not be read"));
    // The audio side has already reported the trouble, but the button takes it up later, through
    // the message loop.
    pumpUntil ([&] { return button.getShownTroubleNote().isNotEmpty(); });
    EXPECT_TRUE (button.getShownTroubleNote().startsWith ("From disk: ")) << button.getShownTroubleNote();

    // The message covers the foot; the rest of the picture stays as it was.
    const auto troubledLook = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    // Average change in brightness per pixel over the rows from fromY up to, but not including,
    // toY.
    const auto change = [&] (int fromY, int toY)
    {
        float sum = 0.0f;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < troubledLook.getWidth(); ++x)
                sum += std::abs (troubledLook.getPixelAt (x, y).getBrightness()
                                 - playingLook.getPixelAt (x, y).getBrightness());
        return sum / (float) ((toY - fromY) * troubledLook.getWidth());
    };
    // The lowest third of the picture must change clearly, while the top third must be identical,
    // hence the comparison with exactly 0.
    const int h = button.getPictureArea().getBottom();
    EXPECT_GT (change (h - h / 3, h), 0.1f);
    EXPECT_EQ (change (0, h / 3), 0.0f);
    snapshot ("set-streaming-trouble");
}

TEST_F (Editor, ASetWhoseMonolithLostFramesPlaysOnAndSaysSoAlongItsButtonsFoot)
{
    auto& e = open();
    auto& button = *e.panel.soundPanel.sampleSetList.list.buttons[2];
    const auto entry = processor->config->getMappings()[2];
    // Damaged before the load, unlike in the streaming test, so the loader itself has to notice
    // the lost frames.
    ASSERT_TRUE (fixtures::damage (juce::File (entry.monolithPath), fixtures::Damage::cutInHalf));

    StreamingOptions options;
    options.storage = SampleStorage::memory;
    processor->synth.setStreaming (options);
    processor->synth.loadMapping (entry);
    processor->synth.waitForLoader (-1);
    // Lost frames are not a load failure: the problem text stays empty and the set remains usable,
    // while the note on the button tells of the damage.
    EXPECT_TRUE (processor->synth.getLoadProblem().isEmpty()) << processor->synth.getLoadProblem();

    pumpUntil ([&] { return button.getShownTroubleNote().isNotEmpty(); });
    EXPECT_TRUE (
        button.getShownTroubleNote().startsWith ("Damaged: \"Set 3.flac\" lacks frames for 4 of its 6 recordings"))
        << button.getShownTroubleNote();
    snapshot ("set-damaged");
}

TEST_F (Editor, VersionLineAndDimmedColumns)
{
    auto& e = open();
    auto& toolbar = e.panel.toolbar;
    EXPECT_FALSE (toolbar.versionLabel.isVisible());
    toolbar.settingsToggle.triggerClick();
    // The click opens the settings panel through the message loop. The flag checked below is the
    // processor's, the one a later editor starts from.
    pumpUntil ([&] { return toolbar.versionLabel.isVisible(); });
    EXPECT_TRUE (toolbar.versionLabel.isVisible());
    EXPECT_TRUE (toolbar.versionLabel.getText().startsWith ("v2.0 - "));
    EXPECT_TRUE (processor->settingsPanelOpen);

    // A set without a "noise" layer dims its column.
    processor->synth.loadMapping ({});
    auto& d = e.panel.dynamicsPanel;
    pumpUntil ([&] { return ! d.noiseSlider.isEnabled(); });
    // JUCE stores a component's alpha in 8 bits, so 0.3 does not come back exactly; the tolerance
    // covers that.
    EXPECT_NEAR (d.noiseSlider.getAlpha(), 0.3f, 0.01f);
    EXPECT_FALSE (d.noiseSlider.isEnabled());
    EXPECT_NEAR (d.noiseLabel.getAlpha(), 0.3f, 0.01f);
}

TEST_F (Editor, EnvelopePictureFollowsRelease)
{
    auto& e = open();
    e.panel.setDynamicsPanelOpen (true);
    auto& viewer = e.panel.dynamicsPanel.viewer;
    snapshot ("envelope-before");
    // Copied after a snapshot, so the markers belong to a picture that has been drawn; the second
    // snapshot does the same for the new release.
    const auto before = viewer.releaseMarker;
    const auto attackBefore = viewer.attackMarker;

    auto* release = processor->parameters.getParameter ("release");
    // This is the 0 to 1 position within the parameter's range, not a time.
    release->setValueNotifyingHost (0.9f);
    snapshot ("envelope-after");
    EXPECT_GT (viewer.releaseMarker.x, before.x);
    EXPECT_EQ (viewer.attackMarker, attackBefore);
}

TEST_F (Editor, OneUpdateRequestPerProcessorHoweverOftenTheEditorOpens)
{
    // The fixture's processor was built with the other service setting, so it is replaced after
    // the variable has been changed.
    editor.reset();
    processor.reset();

    int requests = 0;
    {
        juce::StreamingSocket server;
        // Port 0 lets the system choose a free one, which getBoundPort then reports.
        server.createListener (0, "127.0.0.1");
        setenv ("QUELLIN_UPDATE_SERVICE", ("http://127.0.0.1:" + juce::String (server.getBoundPort())).toRawUTF8(), 1);

        processor = std::make_unique<Sampler1AudioProcessor>();
        for (int i = 0; i < 3; ++i)
        {
            open();
            pumpMessages (50);
        }

        // Connections made while the editors opened wait in the socket's queue, so they can be
        // counted afterwards. The loop ends after 1.5 s without a new one, which leaves time for a
        // second request to show itself.
        while (server.waitUntilReady (true, 1500) == 1)
        {
            std::unique_ptr<juce::StreamingSocket> client (server.waitForNextConnection());
            if (client == nullptr)
                break;
            ++requests;
            // A complete answer whose body is the two bytes announced, so the client need not wait
            // for more. The write leaves out the string's closing zero.
            const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}";
            client->write (reply, (int) sizeof (reply) - 1);
        }
    }
    EXPECT_EQ (requests, 1);
    EXPECT_TRUE (processor->updateCheckStarted);
}
} // namespace
