#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Renders the component as it looks now and keeps the picture as editor-screenshots/NAME.png in
    the working folder, for a person to look at after the run. */
inline juce::Image snapshotToFile (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-screenshots");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}
