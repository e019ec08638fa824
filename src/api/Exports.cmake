# The library's exports, the six functions of cncfs.h, in the order of their fixed ordinals
# (1, 2, ...) in cncfs.dll, which hosts may import by. The module-definition file of the DLL and
# the version script of the shared library are both written from this list.
set(CNCFS_EXPORTS GetElements GetRootElements LoadXML ReleaseElementArray SetAccLvl UnLoad)
