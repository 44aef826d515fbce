#include "app/application.h"
#include "audio/alsa_sound_system.h"
#include "audio/pipewire_rate.h"

int main(int argc, char** argv) {
  quadrion::PrepareStreamRateRequests();  // before any thread starts
  quadrion::Application app(argc, argv);
  return quadrion::RunQuadrion(app, quadrion::AlsaSoundSystem(),
                               quadrion::Application::applicationFilePath().toStdString());
}
