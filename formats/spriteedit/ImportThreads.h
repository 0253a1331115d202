#pragma once

// How many threads Vro::ModifyTextures prepares pictures on (decoding,
// converting and compressing them ahead of its reports): 0 restores the
// default, the processor count up to 8; 1 prepares each picture on the
// calling thread when its frame is reached.
void SetPictureImportThreads(unsigned threads);
