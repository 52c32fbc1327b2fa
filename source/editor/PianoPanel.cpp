#include "PianoPanel.h"

#include "core/Sampler1AudioProcessor.h"

PianoPanel::PianoPanel (Sampler1AudioProcessor& p, juce::AudioProcessorEditor& e)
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
    return 1150 - 500 * (dynamicsOpen ? 0 : 1) - 150 * (settingsOpen ? 0 : 1);
}

void PianoPanel::updateEditorWidth()
{
    const int width = widthFor (processor.dynamicsPanelOpen, processor.settingsPanelOpen);
    editor.setSize (width, editor.getHeight());

    if (auto* top = getTopLevelComponent())
        top->setSize (width, top->getHeight());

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

    settingsPanel.setVisible (processor.settingsPanelOpen);
    if (processor.settingsPanelOpen)
    {
        const int sw = juce::jmin (w, 150);
        settingsPanel.setBounds (w - sw, 0, sw, h);
        w -= sw;
    }
    else
        settingsPanel.setBounds (0, 0, 0, 0);

    dynamicsPanel.setVisible (processor.dynamicsPanelOpen);
    if (processor.dynamicsPanelOpen)
    {
        const int dw = juce::jmin (w, 500);
        dynamicsPanel.setBounds (w - dw, 0, dw, h);
        w -= dw;
    }
    else
        dynamicsPanel.setBounds (0, 0, 0, 0);

    soundPanel.setBounds (0, 0, w, h);
}
