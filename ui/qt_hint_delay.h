// How long pop-up hints stay up, for every window of the program at once.
#pragma once

namespace vellumar {

// From now on every widget's tool tip stays visible for ms milliseconds
// (unless the widget asks for a time of its own first). Needs the QApplication;
// calling it again changes the time.
void InstallHintDelay(int ms);

}  // namespace vellumar
