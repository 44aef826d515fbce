#include "app/application.h"
#include "audio/alsa_sound_system.h"

int main(int argc, char** argv) {
  quadrion::Application app(argc, argv);
  return quadrion::RunQuadrion(app, quadrion::AlsaSoundSystem(),
                               quadrion::Application::applicationFilePath().toStdString());
}
