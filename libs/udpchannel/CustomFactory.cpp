/*
 * Gives the abstract factory base its defaulted constructor and virtual destructor.
 */
#include "libs/udpchannel/CustomFactory.h"

CCustomFactory::CCustomFactory() = default;
CCustomFactory::~CCustomFactory() = default;
