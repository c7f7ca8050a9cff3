# Build-time settings. Nothing secret is compiled in: every key, token or address
# below is empty unless the person building sets it.
option(REZUROR_DEVELOPMENT_BUILD
    "Development build: unlocks development-only behaviour (sign-in bypass, fallback keys, feed override)" OFF)
option(REZUROR_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(REZUROR_SANITIZE_ADDRESS "Build with AddressSanitizer and UBSan" OFF)

set(REZUROR_BUNDLE_IDENTIFIER "com.rezuror.app" CACHE STRING
    "Application identifier; development builds append .dev")
set(REZUROR_API_BASE_URL "" CACHE STRING "Hosted backend base URL (empty: use the environment)")
set(REZUROR_SUPABASE_URL "" CACHE STRING "Hosted backend project URL, https (empty: no sign-in backend)")
set(REZUROR_SUPABASE_PUBLISHABLE_KEY "" CACHE STRING "Hosted backend publishable key (empty: use the environment)")
set(REZUROR_ANALYTICS_PROJECT_KEY "" CACHE STRING "Product analytics project key (empty: analytics disabled)")
set(REZUROR_ANALYTICS_HOST "" CACHE STRING "Product analytics ingestion host")
set(REZUROR_UPDATE_FEED_URL "" CACHE STRING "Software update feed (appcast) URL")
set(REZUROR_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that signs update archives")
set(REZUROR_TRANSLATION_DEVELOPMENT_KEY "" CACHE STRING "Development builds only: fallback translation key")

if(REZUROR_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(REZUROR_SANITIZE_ADDRESS)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
