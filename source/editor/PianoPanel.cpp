#include "PianoPanel.h"

#include "core/InstrumentProcessor.h"

PianoPanel::PianoPanel (InstrumentProcessor& p, juce::AudioProcessorEditor& e)
    : editor (e), processor (p), soundPanel (p), dynamicsPanel (p), settingsPanel (p), toolbar (p)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (soundPanel);
    addAndMakeVisible (dynamicsPanel);
    addAndMakeVisible (settingsPanel);
    addAndMakeVisible (toolbar);
    updateEditorWidth();
}

PianoPanel::~PianoPanel()
{
    setLookAndFeel (nullptr);
}

int PianoPanel::widthFor (bool dynamicsOpen, bool settingsOpen)
{
    return 1000 + PianoSettingsEditorPanel::width - 500 * (dynamicsOpen ? 0 : 1) - PianoSettingsEditorPanel::width * (settingsOpen ? 0 : 1);
}

void PianoPanel::updateEditorWidth()
{
    // Only the editor is sized: a window around it (the standalone's, a host's) follows its
    // content and adds its own frame on top.
    const int width = widthFor (processor.dynamicsPanelOpen, processor.settingsPanelOpen);
    editor.setSize (width, editor.getHeight());
    resized();
}

void PianoPanel::setSettingsPanelOpen (bool open)
{
    processor.settingsPanelOpen = open;
    updateEditorWidth();
}

void PianoPanel::setDynamicsPanelOpen (bool open)
{
    processor.dynamicsPanelOpen = open;
    updateEditorWidth();
}

void PianoPanel::resized()
{
    int w = getWidth();
    const int height = getHeight();
    const int t = juce::jmin (height, 30);
    const int h = height - t;

    toolbar.setBounds (0, height - t, w, t);

    // An open side panel takes its width from the right of what is left; a closed one none.
    const auto placeSidePanel = [&w, h] (juce::Component& panel, bool open, int width)
    {
        panel.setVisible (open);
        if (! open)
        {
            panel.setBounds (0, 0, 0, 0);
            return;
        }

        const int taken = juce::jmin (w, width);
        panel.setBounds (w - taken, 0, taken, h);
        w -= taken;
    };

    placeSidePanel (settingsPanel, processor.settingsPanelOpen, PianoSettingsEditorPanel::width);
    placeSidePanel (dynamicsPanel, processor.dynamicsPanelOpen, 500);
    soundPanel.setBounds (0, 0, w, h);
}
