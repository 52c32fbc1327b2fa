/*
 * Lays out six labelled tuning rows above a status line and keeps them in step with the processor.
 * Four rows are sliders attached to parameters; the other two are buttons that open a file
 * chooser, whose result goes to the processor's loaders. Loading, clearing and a half-second timer
 * all end in refresh, which asks the processor afresh for its files and problem. The one thing
 * remembered here is the message from the last file chosen.
 */
#include "TuningControls.h"

#include "EditorColours.h"
#include "PanelHelpers.h"
#include "PianoSettingsEditorPanel.h"
#include "core/InstrumentProcessor.h"

using namespace PanelHelpers;

TuningControls::TuningControls (InstrumentProcessor& p) : processor (p)
{
    // The two file rows name no parameter and no slider: only their labels are made here, and
    // their buttons are wired up below.
    makeLabelled (p.parameters,
                  { { referenceLabel, "referenceLabel", "reference pitch (A4)", Ids::referencepitch, &referenceSlider },
                    { temperamentLabel, "temperamentLabel", "temperament", Ids::temperament, &temperamentSlider },
                    { keyLabel, "keyLabel", "temperament key", Ids::temperamentkey, &keySlider },
                    { stretchLabel, "stretchLabel", "stretch", Ids::stretch, &stretchSlider },
                    { scaleLabel, "scaleLabel", "scale file (.scl)" },
                    { mappingLabel, "mappingLabel", "keyboard map (.kbm)" } },
                  attachments);

    // The two lists run in parallel: here and in resized a row finds its label by index, so a new
    // row needs an entry at the same place in both.
    rows = { &referenceSlider, &temperamentSlider, &keySlider, &stretchSlider, &scaleButton, &mappingButton };
    rowLabels = { &referenceLabel, &temperamentLabel, &keyLabel, &stretchLabel, &scaleLabel, &mappingLabel };

    for (size_t i = 0; i < rows.size(); ++i)
        showSettingsRow (*this, *rowLabels[i], *rows[i], PianoSettingsEditorPanel::valueTextHeight);

    setTexts (referenceSlider, TextFunctions::hertzTextFromValue, TextFunctions::hertzValueFromText);
    setTexts (stretchSlider, TextFunctions::stretchTextFromValue, TextFunctions::stretchValueFromText);
    referenceSlider.getProperties().set ("centred", true);
    // A sweep through the whole range takes 800 pixels of dragging, which leaves fine steps for
    // the pitch.
    referenceSlider.setMouseDragSensitivity (800);

    for (auto* button : { &scaleButton, &mappingButton, &clearButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->getProperties().set ("fontHeight", 12);
        button->setColour (juce::TextButton::textColourOffId, EditorColours::settingsOrange);
    }
    scaleButton.onClick = [this] { choose (true); };
    mappingButton.onClick = [this] { choose (false); };
    clearButton.onClick = [this]
    {
        processor.clearScala();
        // Without this an old load error would stay in the status line after the files are gone.
        problem = {};
        refresh();
    };
    // Overrides the 12 set in the loop above, so it has to come after it.
    clearButton.getProperties().set ("fontHeight", 11);
    addAndMakeVisible (clearButton);

    status.setName ("tuningStatus");
    status.getProperties().set ("textDark", true);
    status.getProperties().set ("fontHeight", 11);
    status.setJustificationType (juce::Justification::topLeft);
    status.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (status);

    refresh();
    startTimer (500); // a restored project may bring its own files
}

TuningControls::~TuningControls()
{
    // Unhooks the sliders from the parameters while all the controls still exist.
    attachments.clear();
}

void TuningControls::choose (bool scale)
{
    // launchAsync returns at once, so the chooser is kept as a member to outlive this call;
    // choosing again replaces it.
    chooser = std::make_unique<juce::FileChooser> (scale ? "A Scala scale" : "A Scala keyboard mapping", juce::File(),
                                                   scale ? "*.scl" : "*.kbm");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, scale] (const juce::FileChooser& c)
                          {
                              // An empty result means the dialog was cancelled: the files in use
                              // and the last message stay as they are.
                              if (c.getResult() == juce::File())
                                  return;
                              if (scale)
                                  loadScale (c.getResult());
                              else
                                  loadKeyboardMapping (c.getResult());
                          });
}

void TuningControls::loadScale (const juce::File& file)
{
    // An empty result means success, and it also wipes the message of an earlier failed file.
    problem = processor.loadScale (file);
    refresh();
}

void TuningControls::loadKeyboardMapping (const juce::File& file)
{
    problem = processor.loadKeyboardMapping (file);
    refresh();
}

void TuningControls::refresh()
{
    const auto files = processor.getScalaFiles();
    const auto nameOf = [] (const juce::String& path)
    { return juce::File::createFileWithoutCheckingPath (path).getFileName(); };
    // A scale whose tuning has a problem doesn't count as in use, so the temperament rows stay at
    // full strength.
    const bool hasScale = files.scaleText.isNotEmpty() && processor.getTuningProblem().isEmpty();

    scaleButton.setButtonText (files.scalePath.isEmpty() ? "choose..." : nameOf (files.scalePath));
    mappingButton.setButtonText (files.mappingPath.isEmpty() ? "choose..." : nameOf (files.mappingPath));
    clearButton.setVisible (files.scalePath.isNotEmpty() || files.mappingPath.isNotEmpty());

    // A scale in use replaces the temperament: its rows fade, still at hand for when it is cleared.
    for (auto* c :
         std::initializer_list<juce::Component*> { &temperamentSlider, &keySlider, &temperamentLabel, &keyLabel })
        c->setAlpha (hasScale ? 0.4f : 1.0f);

    // The message from the last chosen file goes before the processor's own problem, and both go
    // before the plain note about the temperament.
    juce::String text = problem.isNotEmpty() ? problem : processor.getTuningProblem();
    if (text.isEmpty() && hasScale)
        text = "the scale replaces the temperament";
    // The timer comes by twice a second, so an unchanged text is left alone.
    if (status.getText() != text)
        status.setText (text, juce::dontSendNotification);
}

void TuningControls::resized()
{
    const int W = getWidth(), H = getHeight();
    const int b = juce::jmax (0, W - 20);
    // At height 430 the six rows could have 61 pixels each and are held to 44: 14 for the label,
    // 28 for the control, 2 as a gap. At height 200 they get 23, which leaves 9 for the control.
    // The 60 held back leaves the status line at least 40.
    const int step = juce::jmin (44, juce::jmax (0, H - 60) / (int) rows.size());
    int y = 10;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int l = juce::jmin (step, 14);
        rowLabels[i]->setBounds (10, y, b, l);
        auto area = juce::Rectangle<int> (10, y + l, b, juce::jmin (28, step - l));
        // The clear button shares the scale row, taking up to 44 pixels but no more than half. Its
        // place is kept even while refresh hides it.
        if (rows[i] == &scaleButton)
            clearButton.setBounds (area.removeFromRight (juce::jmin (44, area.getWidth() / 2)));
        rows[i]->setBounds (area);
        y += step;
    }
    status.setBounds (10, y, b, juce::jmax (0, H - y - 10));
}
