#pragma once

namespace vorel::frontend {}
