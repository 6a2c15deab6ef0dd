/*
 * Stores a message field by field in a fixed order; type goes first because load needs it to know
 * whether font fields follow.
 */
#include "client/core/NuqMsg.h"

void NuqMsg::save(DBOutStream& out) {
  out << type << direction << peer << time << text;
  if (type == 0) out << fontFace << fontSize << fontColor << fontStyle;
}

void NuqMsg::load(DBInStream& in) {
  in >> type >> direction >> peer >> time >> text;
  if (type == 0) {
    in >> fontFace >> fontSize >> fontColor >> fontStyle;
  } else {
    // A reused object must not keep its former font.
    fontFace.clear();
    fontSize = 0;
    fontColor = 0;
    fontStyle = 0;
  }
}

bool NuqMsg::isSystem() const {
  switch (type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 16:
      return true;
    default:
      return peer == SYSTEM_UIN;
  }
}
