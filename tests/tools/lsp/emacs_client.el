;;; emacs_client.el --- eglot driving `cncfs lsp' as an author's Emacs does  -*- lexical-binding: t -*-

;; Run by EglotTest.cpp:
;;   emacs --batch -l emacs_client.el
;; with CNCFS_CONFIGURATION (the README's configuration for eglot, `cncfs' on the PATH),
;; CNCFS_DESCRIPTION (the file to open, a copy the script may change), CNCFS_OTHER (an XML file
;; that is no description) and CNCFS_RESULT (where it writes what it got) in the environment. It
;; loads the configuration, notes which of the two files it takes for a description, visits the
;; description and lets eglot manage it with the server the configuration gives for nxml-mode
;; (as `eglot-ensure' would after the first command, which batch mode never reads), waits for
;; the diagnostics Flymake shows,
;; asks for hover, completion and definition at places it finds by their text (the positions made
;; by eglot, which counts UTF-16 units as the protocol says, from Emacs's characters), applies the
;; quick fix as eglot applies a chosen code action, waits for the diagnostics of the fixed text,
;; shuts the server down (eglot asks it to, then ends the process itself) and writes all of it as
;; one JSON object. On a failure it writes what it
;; got so far with "error" set, and exits with status 1.

;;; Code:

(require 'eglot)
(require 'json)
(require 'flymake)

(defconst cncfs-timeout 20 "Seconds to wait for each answer.")

(defvar cncfs-result nil "What the client got, as an alist.")

(defun cncfs-note (key value)
  "Keep VALUE under KEY in the result."
  (setq cncfs-result (append cncfs-result (list (cons key value)))))

(defun cncfs-wait (what condition)
  "Wait up to `cncfs-timeout' seconds for CONDITION, a function, to hold; WHAT names it."
  (let ((deadline (+ (float-time) cncfs-timeout)))
    (while (and (not (funcall condition)) (< (float-time) deadline))
      (accept-process-output nil 0.01))
    (unless (funcall condition)
      (error "No %s within %s s" what cncfs-timeout))))

(defun cncfs-goto (pattern offset)
  "Put point OFFSET characters into the first occurrence of PATTERN."
  (goto-char (point-min))
  (unless (search-forward pattern nil t) (error "No line holds %s" pattern))
  (goto-char (+ (match-beginning 0) offset)))

(defun cncfs-shown-diagnostics ()
  "The diagnostics Flymake shows in the buffer: message, severity, line and character columns."
  (let (shown)
    (dolist (diagnostic (flymake-diagnostics))
      (let* ((sent (alist-get 'eglot-lsp-diag (flymake-diagnostic-data diagnostic)))
             (beg (flymake-diagnostic-beg diagnostic))
             (end (flymake-diagnostic-end diagnostic)))
        (save-excursion
          (goto-char beg)
          (push `((message . ,(plist-get sent :message))
                  (severity . ,(plist-get sent :severity))
                  (line . ,(line-number-at-pos beg))
                  (begin . ,(- beg (line-beginning-position)))
                  (end . ,(- end (line-beginning-position))))
                shown))))
    (vconcat (sort shown (lambda (a b) (< (alist-get 'line a) (alist-get 'line b)))))))

(defvar cncfs-publications 0 "How many publications of diagnostics eglot handled.")

(cl-defmethod eglot-handle-notification :after
  (_server (_method (eql textDocument/publishDiagnostics)) &rest _)
  (setq cncfs-publications (1+ cncfs-publications)))

(defun cncfs-shown-after (seen)
  "Whether a publication came after the first SEEN; Flymake then shows it, as its timer would."
  (when (> cncfs-publications seen)
    (flymake-start)
    t))

(defun cncfs-main ()
  "Drive the server as the description's author would."
  (load (getenv "CNCFS_CONFIGURATION") nil t)
  (require 'nxml-mode)
  (let ((contact (alist-get 'nxml-mode eglot-server-programs))
        (description (getenv "CNCFS_DESCRIPTION")))
    (with-temp-buffer
      (insert-file-contents (getenv "CNCFS_OTHER"))
      (cncfs-note 'otherIsDescription (if (cncfs-description-p) t :json-false)))
    (find-file description)
    (cncfs-note 'isDescription (if (cncfs-description-p) t :json-false))
    (cncfs-note 'contact (vconcat contact))
    ;; Each change is sent at once; Flymake shows the diagnostics when the script starts it.
    (setq eglot-send-changes-idle-time 0
          flymake-no-changes-timeout nil)
    (let ((server (eglot '(nxml-mode) (cons 'transient (file-name-directory description))
                         'eglot-lsp-server contact "xml")))
      (unless server (error "eglot did not connect"))
      (cncfs-wait "managed buffer" (lambda () (bound-and-true-p eglot--managed-mode)))
      (cncfs-wait "diagnostics" (lambda () (and (cncfs-shown-after 0) (flymake-diagnostics))))
      (cncfs-note 'opened (cncfs-shown-diagnostics))

      (cncfs-goto "<dir uuid=\"1A2B0002-0000-4000-8000-000000000001\"" 2)
      (let ((hover (jsonrpc-request server :textDocument/hover
                                    (eglot--TextDocumentPositionParams))))
        (cncfs-note 'hover (or (plist-get (plist-get hover :contents) :value) "")))

      (cncfs-goto "attr=\"\"" 6)
      (let* ((answer (jsonrpc-request server :textDocument/completion
                                      (eglot--CompletionParams)))
             (items (if (vectorp answer) answer (plist-get answer :items))))
        (cncfs-note 'completion (vconcat (mapcar (lambda (item) (plist-get item :label))
                                                 items))))

      (cncfs-goto "uuid=\"1A2B0002-0000-4000-8000-000000000001\"" 10)
      (let* ((answer (jsonrpc-request server :textDocument/definition
                                      (eglot--TextDocumentPositionParams)))
             (locations (if (plist-get answer :uri) (vector answer) answer)))
        (cncfs-note 'definition
                    (vconcat (mapcar (lambda (location)
                                       (plist-get (plist-get (plist-get location :range) :start)
                                                  :line))
                                     locations))))

      ;; The quick fix, applied as eglot applies the code action its author picks.
      (let* ((diagnostic (car (flymake-diagnostics)))
             (actions (jsonrpc-request
                       server :textDocument/codeAction
                       (list :textDocument (eglot--TextDocumentIdentifier)
                             :range (list :start (eglot--pos-to-lsp-position
                                                  (flymake-diagnostic-beg diagnostic))
                                          :end (eglot--pos-to-lsp-position
                                                (flymake-diagnostic-end diagnostic)))
                             :context (list :diagnostics
                                            (vector (alist-get 'eglot-lsp-diag
                                                               (flymake-diagnostic-data
                                                                diagnostic)))))))
             (fix (and (> (length actions) 0) (aref actions 0)))
             (seen cncfs-publications))
        (unless (plist-get fix :edit) (error "No quick fix with an edit"))
        (cncfs-note 'action (plist-get fix :title))
        (eglot--apply-workspace-edit (plist-get fix :edit))
        ;; What eglot's idle timer does, which batch mode never runs: send the changes.
        (eglot--signal-textDocument/didChange)
        (cncfs-wait "diagnostics after the fix"
                    (lambda () (and (cncfs-shown-after seen) (null (flymake-diagnostics)))))
        (cncfs-note 'fixed (cncfs-shown-diagnostics))
        (cncfs-note 'fixedText (buffer-substring-no-properties (point-min) (point-max))))

      ;; An error unless the server answers the shutdown request within eglot's 1.5 s.
      (eglot-shutdown server)
      (cncfs-note 'shutdown t))))

(let ((failure nil))
  (condition-case caught
      (cncfs-main)
    (error (setq failure (error-message-string caught))))
  (when failure (cncfs-note 'error failure))
  (with-temp-file (getenv "CNCFS_RESULT")
    (set-buffer-file-coding-system 'utf-8-unix)
    (insert (json-encode cncfs-result)))
  (kill-emacs (if failure 1 0)))

;;; emacs_client.el ends here
