/*
 * Stacks the plug-in's editor, a status strip and an on-screen keyboard, from top to bottom. The
 * editor's size drives the layout: the listener callback sizes the whole to fit it, and resized()
 * places the parts. A one-second timer refreshes the device status and the keyboard's MIDI
 * channel. The holder supplies the processor, the player and the device manager, and must outlive
 * this component.
 */
#include "StandaloneContent.h"

#include "editor/EditorColours.h"

StandaloneContent::StandaloneContent (juce::StandalonePluginHolder& h) : holder (h)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // The keys reach the processor as a hardware keyboard's notes do: through the player's collector.
    keyboardState.addListener (&holder.player.getMidiMessageCollector());
    keyboard.setAvailableRange (21, 108);
    keyboard.setLowestVisibleKey (36);
    keyboard.setKeyPressBaseOctave (5); // "a" plays middle C, labelled C4
    keyboard.setOctaveForMiddleC (4);
    keyboard.setWantsKeyboardFocus (false); // the window takes the keys, wherever the focus is in it
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, lightColour);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, darkColour);
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId,
                        darkColour.withAlpha ((juce::uint8) 0x66));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, EditorColours::settingsOrange);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
                        EditorColours::settingsOrange.withAlpha ((juce::uint8) 0x55));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, darkColour);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, lightColour);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, darkColour);
    addAndMakeVisible (keyboard);

    if (auto* processor = holder.processor.get())
        editor.reset (processor->hasEditor() ? processor->createEditorIfNeeded()
                                             : new juce::GenericAudioProcessorEditor (*processor));
    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        // Nothing has reported the editor's size yet, so the callback is called by hand to take
        // it.
        componentMovedOrResized (*editor, false, true);
    }

    holder.deviceManager.addChangeListener (this);
    updateStatus();
    followMidiChannel();
    startTimer (1000); // keyboards come and go with no change message from the device manager
}

// Undoes the constructor while the objects involved are still alive: timer and listeners first,
// then the editor, and last the pointer to the look and feel.
StandaloneContent::~StandaloneContent()
{
    stopTimer();
    holder.deviceManager.removeChangeListener (this);
    keyboardState.removeListener (&holder.player.getMidiMessageCollector());
    keyboardState.allNotesOff (0);

    if (editor != nullptr)
    {
        // The listener goes first, so that closing the editor cannot resize this component. The
        // processor is told before the deletion, so that it forgets its pointer.
        editor->removeComponentListener (this);
        if (auto* processor = holder.processor.get())
            processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
    setLookAndFeel (nullptr);
}

void StandaloneContent::updateStatus()
{
    juce::String output;
    // A device with no active output channel counts as no output, since nothing would be heard.
    if (auto* device = holder.deviceManager.getCurrentAudioDevice())
        if (device->getActiveOutputChannels().countNumberOfSetBits() > 0)
            output = device->getName();

    juce::StringArray inputs;
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        if (! DeviceStatus::isPassThrough (input.name)
            && holder.deviceManager.isMidiInputDeviceEnabled (input.identifier))
            inputs.add (input.name);

    const auto next = DeviceStatus::describe (output, inputs);
    // The timer gets here every second, so the strip is painted again only when its content has
    // changed.
    if (next.text != status.text || next.problem != status.problem)
    {
        status = next;
        repaint (0, getHeight() - keyboardHeight - statusHeight, getWidth(), statusHeight);
    }
}

void StandaloneContent::timerCallback()
{
    updateStatus();
    followMidiChannel();
}

// The parameter is found by its ID and polled, so a new channel takes effect at the next tick.
// getValue() is normalised from 0 to 1; the converted value is held in 1 to 16, so a 0 selects
// channel 1.
void StandaloneContent::followMidiChannel()
{
    if (auto* processor = holder.processor.get())
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && ranged->paramID == "midichannel")
            {
                const auto channel = juce::roundToInt (ranged->convertFrom0to1 (ranged->getValue()));
                keyboard.setMidiChannel (juce::jlimit (1, 16, channel));
            }
}

void StandaloneContent::paint (juce::Graphics& g)
{
    g.fillAll (darkColour);

    auto line = getLocalBounds().withTrimmedBottom (keyboardHeight).removeFromBottom (statusHeight).reduced (10, 0);
    if (status.problem)
    {
        // An orange mark before what is missing, as the editor marks what needs attention.
        g.setColour (EditorColours::settingsOrange);
        g.fillRect (line.removeFromLeft (8).withSizeKeepingCentre (8, statusHeight - 24));
        line.removeFromLeft (8);
    }
    g.setColour (lightColour);
    g.setFont (lookAndFeel.regularFont.withHeight (13.0f));
    g.drawFittedText (status.text, line, juce::Justification::centredLeft, 2, 0.9f);
}

void StandaloneContent::resized()
{
    auto area = getLocalBounds();
    keyboard.setBounds (area.removeFromBottom (keyboardHeight));
    // The width over 36, held between 12 and 24: 720 gives 20, while 1000 gives 27 and is cut to
    // 24.
    keyboard.setKeyWidth ((float) juce::jlimit (12, 24, keyboard.getWidth() / 36));
    if (editor != nullptr)
        editor->setTopLeftPosition (0, 0);
}

// setSize() leads to resized(), which moves the editor to the corner and may bring the call back
// here; the size is then unchanged, so it ends.
void StandaloneContent::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == editor.get())
        setSize (editor->getWidth(), editor->getHeight() + statusHeight + keyboardHeight);
}

bool StandaloneContent::keyPressed (const juce::KeyPress& key)
{
    return keyboard.keyPressed (key);
}

// Key releases arrive here and not through keyPressed(), so without this forwarding a played note
// would not end.
bool StandaloneContent::keyStateChanged (bool isKeyDown)
{
    return keyboard.keyStateChanged (isKeyDown);
}
