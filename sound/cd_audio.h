// CD audio: plays a level's music from an audio CD track through MCI
// command strings and follows the play time so the track starts again at
// its end. Every refusal of the device is silent.
#pragma once

#include <cstdint>
#include <ctime>

void cdAudioOpen();
void cdAudioClose();
// Plays a track from its start; 1 when the device accepted the play.
int cdAudioPlayTrack(int track);
// The track's start on the disc in seconds; 0 when the device refuses.
int cdAudioTrackStart(int track);
int cdAudioTrackCount();
void cdAudioRewind();
void cdAudioPause();
int cdAudioIsPaused();
int cdAudioIsPlaying();
int cdAudioIsReady();
int cdAudioMediaPresent();
// The per-frame follow-up; loop non-zero restarts the track at its end.
void cdAudioUpdate(int loop);

int cdAudioEnabled();
// Calendar clock in seconds used by the follow-up (null restores time()).
void setCdAudioClock(time_t (*clock)());
