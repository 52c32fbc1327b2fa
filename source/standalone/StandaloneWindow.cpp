/*
 * Hosts the instrument in a desktop window: a plug-in holder runs the processor and its devices,
 * and a content component built on that holder shows it. The holder must exist before the content
 * and outlive it, so construction, destruction and reset all follow that order. The holder's
 * settings also keep the window's position from one run to the next. Key presses that reach the
 * window go to the content, and menu choices go to the holder or to the reset.
 */
#include "StandaloneWindow.h"

#include "editor/EditorColours.h"

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::DocumentWindow (title, darkColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    // False keeps these buttons on the right, leaving the left end of the title bar to the options
    // button.
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // Called on juce::Component because the button belongs to the window itself, not to its
    // content, and so stays when a reset replaces the content.
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    // MIDI keyboards are opened as they are plugged in: a piano with no keys enabled plays nothing.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (
        settings, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), true);
    // True sizes the window to its content; placeOnScreen reads that size, so it comes after.
    setContentOwned (new StandaloneContent (*pluginHolder), true);
    placeOnScreen();
}

StandaloneWindow::~StandaloneWindow()
{
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    // Playback ends first, then the content goes with its editor, and only then the holder whose
    // processor both use.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

void StandaloneWindow::placeOnScreen()
{
    // Where the window was last time, kept on a screen; else the primary screen's middle.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const int w = getWidth(), h = getHeight();
    constexpr int unset = -100;
    if (auto* props = pluginHolder->settings.get())
    {
        const int x = props->getIntValue ("windowX", unset), y = props->getIntValue ("windowY", unset);
        if (x != unset && y != unset)
            if (const auto* display = displays.getDisplayForRect ({ x, y, w, h }))
            {
                const auto limits = display->userArea;
                // On an area from 0 to 1920, a window 800 wide saved at x = 1500 moves to 1120.
                // One 2000 wide goes to 0: jmax keeps the upper limit from falling below the
                // lower.
                setBounds (juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - w), x),
                           juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - h), y), w, h);
                return;
            }
    }

    if (const auto* primary = displays.getPrimaryDisplay())
        setBounds (primary->userArea.getCentreX() - w / 2, primary->userArea.getCentreY() - h / 2, w, h);
}

void StandaloneWindow::focusContent()
{
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

bool StandaloneWindow::keyPressed (const juce::KeyPress& key)
{
    auto* content = getContent();
    return content != nullptr && content->keyPressed (key);
}

bool StandaloneWindow::keyStateChanged (bool isKeyDown)
{
    auto* content = getContent();
    return content != nullptr && content->keyStateChanged (isKeyDown);
}

void StandaloneWindow::closeButtonPressed()
{
    // Saved here because the destructor stores only the window's position.
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));

    // The menu returns at once and answers later; the pointer turns null if the window is deleted
    // meanwhile.
    const juce::Component::SafePointer<StandaloneWindow> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                        [self] (int result)
                        {
                            if (self != nullptr)
                                self->handleMenuResult (result);
                        });
}

void StandaloneWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case 1: pluginHolder->showAudioSettingsDialog(); break;
        case 2: pluginHolder->askUserToSaveState(); break;
        case 3: pluginHolder->askUserToLoadState(); break;
        case 4: resetToDefaultState(); break;
        // Dismissing the menu gives 0, which does nothing.
        default: break;
    }
}

void StandaloneWindow::resetToDefaultState()
{
    // The old editor must be gone before its processor is deleted, and the new content needs the
    // new processor.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    setContentOwned (new StandaloneContent (*pluginHolder), true);
    pluginHolder->startPlaying();
}
