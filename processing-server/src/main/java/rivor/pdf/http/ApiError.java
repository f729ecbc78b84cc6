package rivor.pdf.http;

import java.util.List;

/** An answer other than success: its status, message, short code and the ids of the input files at fault. */
public final class ApiError extends RuntimeException {
    public static final String PASSWORD_MESSAGE =
            "The PDF Document is passworded and either the password was not provided or was incorrect";

    public final int status;
    public final String code;
    public final List<String> fileIds;
    /** What is wrong with an invalid file, without the file's name around it; null otherwise. */
    public final String detail;

    public ApiError(int status, String code, String message, List<String> fileIds) {
        this(status, code, message, fileIds, null);
    }

    private ApiError(int status, String code, String message, List<String> fileIds, String detail) {
        super(message);
        this.status = status;
        this.code = code;
        this.fileIds = fileIds == null ? List.of() : List.copyOf(fileIds);
        this.detail = detail;
    }

    public ApiError(int status, String code, String message) {
        this(status, code, message, List.of());
    }

    public static ApiError badRequest(String message) {
        return new ApiError(400, "bad-request", message);
    }

    public static ApiError missingField(String name) {
        return new ApiError(400, "missing-field", "Required field '" + name + "' is missing or empty");
    }

    public static ApiError password(String fileName, List<String> ids) {
        return new ApiError(400, "pdf-password", PASSWORD_MESSAGE + " (" + fileName + ")", ids);
    }

    public static ApiError invalidFile(String fileName, String detail, List<String> ids) {
        return new ApiError(422, "invalid-file",
                "Invalid/corrupted file(s): " + fileName + (detail == null ? "" : " (" + detail + ")"), ids, detail);
    }

    public String toJson() {
        return Json.object()
                .put("message", getMessage())
                .put("errorFileIds", fileIds)
                .put("errorCode", code)
                .put("status", status)
                .toString();
    }
}
