#pragma once

#include "PianoDynamicsEditorPanel.h"
#include "PianoLookAndFeel.h"
#include "PianoSettingsEditorPanel.h"
#include "PianoSoundEditorPanel.h"
#include "PianoToolbar.h"

/** The editor's content: the sound panel, the optional dynamics and settings panels, and the
    toolbar. Which optional panels show is the processor's state, so it survives the editor. */
class PianoPanel : public juce::Component
{
public:
    PianoPanel (InstrumentProcessor& processor, juce::AudioProcessorEditor& editor);
    ~PianoPanel() override;

    void resized() override;
    void updateEditorWidth();
    void setSettingsPanelOpen (bool open);
    void setDynamicsPanelOpen (bool open);

    /** 500, 650, 1000 or 1150 pixels, from the two panel flags. */
    static int widthFor (bool dynamicsOpen, bool settingsOpen);

    juce::AudioProcessorEditor& editor;
    InstrumentProcessor& processor;
    PianoSoundEditorPanel soundPanel;
    PianoDynamicsEditorPanel dynamicsPanel;
    PianoSettingsEditorPanel settingsPanel;
    PianoToolbar toolbar;
    PianoLookAndFeel lookAndFeel;
};
