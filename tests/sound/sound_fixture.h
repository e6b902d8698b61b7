// The sound layer started on the fake output device, as the game starts it.
#pragma once

#include "port/sound_device.h"
#include "sound/sound_layer.h"

#include <gtest/gtest.h>

namespace soundtest {

class FakeSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        soundFakeReset();
        soundSelectBackend(SOUND_BACKEND_FAKE);
        setMasterVolume(128);
        setMusicVolume(128);
        setEffectsVolume(128);
        setPanSeparation(128);
        ASSERT_EQ(initSoundSystem(44100, 0, 1, 0, 0, 64, 16), 1);
    }
    void TearDown() override
    {
        shutdownSoundSystem();
        soundSelectBackend(SOUND_BACKEND_AUTO);
        soundFakeReset();
    }
};

} // namespace soundtest
