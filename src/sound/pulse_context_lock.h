// This program's own pa_context_disconnect and pa_context_unref, which call libpulse's under the lock of
// the context's threaded mainloop: Qt Multimedia 6.4 calls them without it when its sound engines go at
// the program's end, and the program crashed on its way out when the sound server spoke at that moment
// (pulse_context_lock.cpp says how).
#pragma once

namespace sound {

// Does nothing: calling it links the definitions in. The station's library gives a program only the
// files it calls into, and nothing but Qt Multimedia calls these by name. The MCI interpreter calls it,
// and every program that uses Qt Multimedia's sound devices has the interpreter's file (sound/mci.cpp
// chooses the devices for the recorder and for the score).
void link_pulse_context_lock();

}  // namespace sound
