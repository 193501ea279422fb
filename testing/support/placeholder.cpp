// The fixture builder lands here.
namespace ylib_testing {}
