#include "app/tovian_app.h"

int main(int argc, char** argv) {
  CTovianApp application(argc, argv);
  application.InitInstance();
}
