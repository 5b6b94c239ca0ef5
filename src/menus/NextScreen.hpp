#pragma once
// The splash timer: counts down and then loads the next screen.
#include <string>

#include "platform/component.hpp"

class NextScreen : public vl::Component {
    VL_COMPONENT(NextScreen)
public:
    std::string nextScreen = "HomeScreen";  // the scene to load
    float countTime = 2;                    // seconds left before the load

    void Update() override;

    // Loads a scene at once. A name without a scene logs an error naming
    // `who` and loads the chooser instead, so a missing level never strands
    // the player. Returns false when nothing could be loaded.
    static bool loadOrChooser(const std::string& name, const std::string& who);
    // The scene to load for `name`: itself when it exists, otherwise (with
    // the error line) "ChooseMaps".
    static std::string existingOrChooser(const std::string& name, const std::string& who);

    static constexpr const char* kChooser = "ChooseMaps";
};
