/*
 * Shows a clickable label whose text, link and colours depend on one flag in the shared
 * configuration. The flag is read once at construction and again at each change message, and
 * setUpdateAvailable() switches everything together, so a click opens the page that matches the
 * text.
 */
#include "CorvaneLabel.h"

#include "EditorColours.h"

CorvaneLabel::CorvaneLabel() : juce::Label (juce::String(), juce::String())
{
    getProperties().set ("fontStyle", 2);
    getProperties().set ("fontHeight", 20);
    getProperties().set ("fontThin", true);
    setFont (getFont().withHeight (20.0f));
    setJustificationType (juce::Justification::centredRight);
    setBorderSize ({ 0, 0, 0, 10 });
    // A check that finished before this label existed (an earlier editor started it) still shows.
    setUpdateAvailable (config->updateAvailable.load());
    config->addChangeListener (this);
}

CorvaneLabel::~CorvaneLabel()
{
    // The configuration is shared and can outlive this label, so the registration must not be left
    // behind.
    config->removeChangeListener (this);
}

void CorvaneLabel::setUpdateAvailable (bool available)
{
    link = juce::URL (available ? downloadPage() : homePage());
    setText (available ? juce::String ("update available!") : homePage(), juce::dontSendNotification);
    getProperties().set ("textDark", ! available);
    setColour (juce::Label::backgroundColourId, available ? EditorColours::updateGreen : juce::Colour (0x00000000));

    // The new text may need another width, and only the parent's layout can grant it. During
    // construction there is no parent yet.
    if (auto* parent = getParentComponent())
        parent->resized();
}

void CorvaneLabel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    setUpdateAvailable (config->updateAvailable.load());
}

void CorvaneLabel::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CorvaneLabel::mouseDown (const juce::MouseEvent&)
{
    link.launchInDefaultBrowser();
}
